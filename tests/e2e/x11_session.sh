# shellcheck shell=bash
# What the X11 end-to-end scripts share: their own Xvfb, a work folder cleaned
# up on exit, a window manager for the scripts that want one, the Qt
# environment of the real X platform, the colours and cells of the grid, and
# finding the program's window and answering its open dialog.
# Sourced by each script; the functions that fail call the script's report().

readonly SKIP=77 # ctest's SKIP_RETURN_CODE
# The button "Načíst mapu" in the window's client area.
readonly BUTTON_LEFT=435 BUTTON_TOP=8 BUTTON_WIDTH=153 BUTTON_HEIGHT=33
# Map cell (X, Y) is the 20-pixel square at (GRID_ORIGIN + 20X, GRID_ORIGIN + 20Y).
readonly GRID_ORIGIN=2 CELL=20

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# x11_copied WINDOW WANT [TRIES]: presses Ctrl+C in WINDOW every 0.1 s, up to
# TRIES times (100), until the X clipboard holds WANT (read by xclip); prints
# what it held last, and succeeds when that is WANT.
x11_copied() {
    local window=$1 want=$2 tries=${3:-100} seen='' i
    for ((i = 0; i < tries; ++i)); do
        xdotool key --window "$window" ctrl+c
        seen=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
        [[ $seen == "$want" ]] && break
        sleep 0.1
    done
    printf '%s' "$seen"
    [[ $seen == "$want" ]]
}

# x11_await_window PATTERN SECONDS [--any]: prints the first visible window
# (any window with --any) whose name matches PATTERN, waiting up to SECONDS;
# fails when none comes. One search a tenth of a second, not xdotool's
# --sync: a window that vanishes while --sync reads it (a dialog closing as
# its box opens) ends that search with BadWindow.
x11_await_window() {
    local pattern=$1 seconds=$2 visible=--onlyvisible found='' i
    [[ ${3:-} == --any ]] && visible=''
    for ((i = 0; i < seconds * 10; ++i)); do
        found=$(xdotool search $visible --name "$pattern" 2>/dev/null | head -n1 || true)
        [[ -n $found ]] && break
        sleep 0.1
    done
    [[ -n $found ]] && echo "$found"
}

# x11_start_in_work VAR [ARG...]: starts $cestomer in the work folder, its
# output in cestomer-VAR.log there (which x11_show_logs prints); its pid in VAR.
x11_start_in_work() {
    local var=$1
    shift
    (cd "$work" && exec "$cestomer" "$@") >"$work/cestomer-$var.log" 2>&1 &
    printf -v "$var" '%s' "$!"
}

# x11_show_logs: prints each program log of the work folder, for a report.
x11_show_logs() {
    local log
    for log in "$work"/cestomer-*.log; do
        echo "--- $log:" >&2
        cat "$log" >&2 || true
    done
}

# x11_need_tools TOOL...: skips the test unless every TOOL is installed.
x11_need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "skipping: $tool is missing (scripts/setup-deps installs it)"; exit "$SKIP"; }
    done
}

# x11_make_work NAME PID_VAR...: a new folder $work named after NAME. On exit
# the processes whose pids the variables PID_VAR... then hold are ended, in
# that order, then the window manager and the X server; the folder goes once
# the script has set passed=1, and stays for a look otherwise (or when
# X11_KEEP_WORK=1).
x11_make_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    shift
    x11_pid_vars=("$@")
    x11_server_pid='' x11_wm_pid='' passed=0
    echo "test directory: $work"
    trap x11_cleanup EXIT
}

x11_cleanup() {
    local var pid
    for var in "${x11_pid_vars[@]}" x11_wm_pid x11_server_pid; do
        pid=${!var:-}
        [[ -n $pid ]] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if ((passed)) && [[ ${X11_KEEP_WORK:-} != 1 ]]; then
        rm -rf "$work"
    elif ((passed)); then
        echo "kept: $work" >&2
    elif [[ -e $work/screen.png ]]; then
        echo "kept for a look: $work (screen.png is the last screenshot)" >&2
    else
        echo "kept for a look: $work" >&2
    fi
}

# x11_start_server WIDTHxHEIGHT: its own X server on a free display, with a
# screen of that size; sets DISPLAY. No window manager unless one is started
# (x11_start_window_manager): windows land where the programs place them.
# The display is drawn at random, not the lowest free one: a server that
# ends removes its display's socket and lock last, and took them from a
# test that had just been given the same number.
x11_start_server() {
    local attempt i display lock
    for ((attempt = 0; attempt < 20; ++attempt)); do
        display=$((100 + RANDOM % 900))
        lock=/tmp/.X$display-lock
        [[ -e $lock || -e /tmp/.X11-unix/X$display ]] && continue
        Xvfb ":$display" -screen 0 "${1}x24" -nolisten tcp 2>"$work/xvfb.log" &
        x11_server_pid=$!
        export DISPLAY=":$display"
        for ((i = 0; i < 100; ++i)); do
            kill -0 "$x11_server_pid" 2>/dev/null || break # the display was taken after all
            # Ours once its lock names it and a client reaches it.
            if [[ $(tr -d ' \n' <"$lock" 2>/dev/null) == "$x11_server_pid" ]] &&
                xdotool getdisplaygeometry >/dev/null 2>&1; then
                echo "X server on $DISPLAY"
                return
            fi
            sleep 0.1
        done
        kill "$x11_server_pid" 2>/dev/null || true
        wait "$x11_server_pid" 2>/dev/null || true
    done
    cat "$work/xvfb.log" >&2
    fail "no X server that takes clients"
}

# x11_start_window_manager: Debian's openbox on the server, with its stock
# settings whatever the user's are; returns once it manages the screen.
x11_start_window_manager() {
    mkdir -p "$work/config"
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    x11_wm_pid=$!
    local i
    for ((i = 0; i < 100; ++i)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
            xprop -root _NET_WORKAREA 2>/dev/null | grep -q '=' && return
        kill -0 "$x11_wm_pid" 2>/dev/null || { cat "$work/openbox.log" >&2; fail "openbox did not start"; }
        sleep 0.1
    done
    cat "$work/openbox.log" >&2
    fail "openbox did not take the screen within 10 s"
}

# x11_work_area -> "X Y WIDTH HEIGHT": the first desktop's work area, the
# screen less the panels, as the window manager publishes it.
x11_work_area() {
    xprop -root -notype _NET_WORKAREA | sed -n 's/^_NET_WORKAREA = //p' | tr -d ',' | cut -d' ' -f1-4
}

# x11_frame_geometry WINDOW -> "X Y WIDTH HEIGHT": the window's outer
# rectangle, the window manager's frame included (its _NET_FRAME_EXTENTS
# around the client area); the client area alone when it is not framed.
x11_frame_geometry() {
    local info x y width height left=0 right=0 top=0 bottom=0 extents
    info=$(xwininfo -id "$1") || return 1
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    width=$(sed -n 's/^ *Width: *//p' <<<"$info")
    height=$(sed -n 's/^ *Height: *//p' <<<"$info")
    extents=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ',')
    [[ -z $extents ]] || read -r left right top bottom <<<"$extents"
    echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}

# x11_qt_environment: the Qt programs started from here use the real X
# platform whatever ctest sets, at one pixel per design pixel, with runtime
# and settings folders of their own.
x11_qt_environment() {
    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR="$work/runtime"
    # The maps it remembers stay in the work folder.
    mkdir -p "$work/settings"
    export XDG_CONFIG_HOME="$work/settings"
    unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
    export QT_QPA_PLATFORM=xcb
}

# now_ms -> the time in milliseconds.
now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# open_map WIDTH HEIGHT -> a map of every cell a path, the start and the goal
# in opposite corners: from 16 x 16 on more routes than any count can hold.
open_map() {
    local width=$1 height=$2 y row r
    row=$(printf '.%.0s' $(seq "$width"))
    for ((y = 0; y < height; ++y)); do
        r=$row
        ((y == 0)) && r=S${r:1}
        ((y == height - 1)) && r=${r:0:width-1}C
        echo "$r"
    done
}

# colour_of_code C -> "R G B": the colour the grid shows for cell code C.
colour_of_code() {
    case "$1" in
    X) echo "0 0 0" ;;
    .) echo "0 128 0" ;;
    :) echo "255 255 0" ;;
    S) echo "0 255 0" ;;
    C) echo "128 0 128" ;;
    O) echo "255 0 0" ;;
    *) echo "255 255 255" ;;
    esac
}

# cell_centre N ORIGIN -> the screen coordinate of the interior centre of map
# column (or row) N, for a window whose client area starts at ORIGIN.
cell_centre() {
    echo $(($2 + GRID_ORIGIN + CELL * $1 + CELL / 2))
}

# x11_find_window WIDTH [HEIGHT]: waits for the visible Cestomer main window
# (titled "Cestomer", or "Cestomer – FILE" once a map is loaded)
# whose client area is WIDTH wide (and HEIGHT high, when given); sets window,
# origin_x, origin_y, window_width and window_height.
x11_find_window() {
    local want_width=$1 want_height=${2:-} i w geometry key value
    x11_await_window '^Cestomer( – .+)?$' 15 --any >/dev/null || report "no Cestomer window within 15 s"
    window=''
    # Qt keeps helper windows by the same name; the main one has the client size.
    for ((i = 0; i < 50; ++i)); do
        for w in $(xdotool search --onlyvisible --name '^Cestomer( – .+)?$'); do
            geometry=$(xdotool getwindowgeometry --shell "$w") || continue
            grep -qx "WIDTH=$want_width" <<<"$geometry" || continue
            [[ -z $want_height ]] || grep -qx "HEIGHT=$want_height" <<<"$geometry" || continue
            window=$w
            # shellcheck disable=SC2034 # the size is for the scripts
            while IFS='=' read -r key value; do
                case $key in
                X) origin_x=$value ;;
                Y) origin_y=$value ;;
                WIDTH) window_width=$value ;;
                HEIGHT) window_height=$value ;;
                esac
            done <<<"$geometry"
        done
        [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] && return
    if [[ -n $want_height ]]; then
        report "no visible Cestomer window of ${want_width}x$want_height"
    fi
    report "no visible Cestomer window $want_width wide"
}

# x11_open_map_dialog [--key]: clicks "Načíst mapu" in the window found last
# (or presses its key, Ctrl+O, there), waits for the dialog "Mapa" and gives
# it up to 5 s to take the keyboard; sets dialog.
x11_open_map_dialog() {
    local x=$((origin_x + BUTTON_LEFT + BUTTON_WIDTH / 2)) y=$((origin_y + BUTTON_TOP + BUTTON_HEIGHT / 2))
    local how='the click'
    if [[ ${1:-} == --key ]]; then
        xdotool key --window "$window" ctrl+o
        how='Ctrl+O'
    # --sync waits for the pointer to move, seconds long when it is there
    # already, as for a second load.
    elif [[ $(xdotool getmouselocation) == "x:$x y:$y "* ]]; then
        xdotool click 1
    else
        xdotool mousemove --sync "$x" "$y" click 1
    fi
    dialog=$(x11_await_window '^Mapa$' 10) ||
        report "no dialog 'Mapa' within 10 s of $how"
    # The dialog takes the keyboard itself: no window manager hands it over.
    local i
    for ((i = 0; i < 50; ++i)); do
        [[ $(xdotool getwindowfocus) == "$dialog" ]] && break
        sleep 0.1
    done
}

# x11_answer_map_dialog FILE: types FILE's path into the dialog, presses
# Return and waits up to 10 s for the dialog to close.
x11_answer_map_dialog() {
    xdotool type --delay 15 "$1"
    xdotool key Return
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ -z $(xdotool search --onlyvisible --name '^Mapa$' 2>/dev/null) ]] && break
        sleep 0.1
    done
    [[ -z $(xdotool search --onlyvisible --name '^Mapa$' 2>/dev/null) ]] || report "the dialog stays open after Return"
}
