#!/usr/bin/env bash
# A search that would never end, cut short from outside, on a private X server:
# load an open 17 x 16 map through the dialog, and while the search runs
#   1. ask the window to close, as a window manager does (WM_DELETE_WINDOW),
#   2. destroy the window under the program (xdotool windowclose).
# Each time the process must end within a second, with exit code 0.
#
#   x11_close_test.sh PATH/TO/Cestomer PATH/TO/x11_close_window
set -euo pipefail

# Where the program promises its window: client area size and the button.
readonly WINDOW_WIDTH=593 WINDOW_HEIGHT=687
readonly BUTTON_LEFT=435 BUTTON_TOP=8 BUTTON_WIDTH=153 BUTTON_HEIGHT=33
readonly SKIP=77 # ctest's SKIP_RETURN_CODE
# The most a close may take to end the process.
readonly EXIT_WITHIN_MS=1000

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[[ $# -eq 2 && -x $1 && -x $2 ]] ||
    { echo "usage: $0 PATH/TO/Cestomer PATH/TO/x11_close_window" >&2; exit 2; }
cestomer=$(realpath "$1") close_window=$(realpath "$2")
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipping: $tool is missing (scripts/setup-deps installs it)"; exit "$SKIP"; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/cestomer-close.XXXXXX")
echo "test directory: $work"
xvfb_pid='' cestomer_pid='' passed=0
cleanup() {
    local pid
    for pid in $cestomer_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if ((passed)); then
        rm -rf "$work"
    else
        echo "kept for a look: $work" >&2
    fi
}
trap cleanup EXIT

report() {
    echo "FAIL: $*" >&2
    echo "--- Cestomer's output:" >&2
    cat "$work/cestomer.log" >&2 || true
    exit 1
}

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; ++i)); do
    [[ $(wc -l <"$work/display") -ge 1 ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
done
display=$(head -n1 "$work/display")
[[ $display =~ ^[0-9]+$ ]] || fail "Xvfb gave no display number"
export DISPLAY=":$display"
echo "X server on $DISPLAY"

# Every cell a path, start and goal in opposite corners: more routes than any
# machine counts in a lifetime.
map="$work/open.txt"
for ((y = 0; y < 16; ++y)); do
    row=.................
    ((y == 0)) && row=S${row:1}
    ((y == 15)) && row=${row:0:16}C
    echo "$row"
done >"$map"
mkdir -m 700 "$work/runtime"

# The CPU time of process PID so far, in clock ticks.
cpu_ticks() {
    local stat
    local -a fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) } # past the command name, which may hold spaces
    read -r -a fields <<<"$stat"
    echo $((fields[11] + fields[12])) # utime and stime
}

# Whether process PID has ended (gone, or a zombie not yet waited for).
ended() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat:0:1} == Z ]]
}

now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# start_search: starts Cestomer, loads the open map through the dialog and
# waits until the search is under way; sets cestomer_pid and window.
start_search() {
    (cd "$work" && exec env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI \
        QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" "$cestomer") >"$work/cestomer.log" 2>&1 &
    cestomer_pid=$!

    timeout 15 xdotool search --sync --name '^Cestomer$' >/dev/null || report "no Cestomer window within 15 s"
    window=''
    local i w geometry origin_x origin_y
    for ((i = 0; i < 50; ++i)); do
        for w in $(xdotool search --onlyvisible --name '^Cestomer$'); do
            geometry=$(xdotool getwindowgeometry --shell "$w") || continue
            if grep -qx "WIDTH=$WINDOW_WIDTH" <<<"$geometry" && grep -qx "HEIGHT=$WINDOW_HEIGHT" <<<"$geometry"; then
                window=$w
                origin_x=$(sed -n 's/^X=//p' <<<"$geometry")
                origin_y=$(sed -n 's/^Y=//p' <<<"$geometry")
            fi
        done
        [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] || report "no visible Cestomer window of ${WINDOW_WIDTH}x$WINDOW_HEIGHT"

    xdotool mousemove --sync $((origin_x + BUTTON_LEFT + BUTTON_WIDTH / 2)) \
        $((origin_y + BUTTON_TOP + BUTTON_HEIGHT / 2)) click 1
    local dialog
    dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Mapa$' | head -n1) ||
        report "no dialog 'Mapa' within 10 s of the click"
    for ((i = 0; i < 50; ++i)); do
        [[ $(xdotool getwindowfocus) == "$dialog" ]] && break
        sleep 0.1
    done
    xdotool type --delay 15 "$map"
    xdotool key Return
    for ((i = 0; i < 100; ++i)); do
        [[ -z $(xdotool search --onlyvisible --name '^Mapa$' 2>/dev/null) ]] && break
        sleep 0.1
    done
    [[ -z $(xdotool search --onlyvisible --name '^Mapa$' 2>/dev/null) ]] || report "the dialog stays open after Return"

    # A search under way keeps its thread busy, an idle window takes next to
    # no CPU time; a fifth of a second in a second leaves room for a busy machine.
    sleep 0.5
    local before after
    before=$(cpu_ticks "$cestomer_pid") || report "Cestomer ended before the search"
    sleep 1
    after=$(cpu_ticks "$cestomer_pid") || report "Cestomer ended during the search"
    (((after - before) * 5 >= $(getconf CLK_TCK))) ||
        report "no search running: $((after - before)) ticks of CPU time in a second"
    echo "search running in window $window"
}

# expect_exit HOW: the process ends within EXIT_WITHIN_MS of the close, with 0.
expect_exit() {
    local start=$1 how=$2 took rc=0
    while ! ended "$cestomer_pid" && (($(now_ms) - start <= EXIT_WITHIN_MS)); do
        sleep 0.02
    done
    took=$(($(now_ms) - start))
    ended "$cestomer_pid" || report "$how: Cestomer still runs ${took} ms after it"
    wait "$cestomer_pid" || rc=$?
    cestomer_pid=''
    ((took <= EXIT_WITHIN_MS)) || report "$how: Cestomer took ${took} ms to end"
    ((rc == 0)) || report "$how: Cestomer ended with exit code $rc"
    echo "PASS: $how ends the search and the program in ${took} ms"
}

start_search
start=$(now_ms)
"$close_window" "$window" || report "the close could not be sent"
expect_exit "$start" "a close from the window manager"

start_search
start=$(now_ms)
xdotool windowclose "$window" || report "xdotool could not destroy the window"
expect_exit "$start" "the window destroyed under the program"
passed=1
