#!/usr/bin/env bash
# The window under a real window manager (Debian's openbox) on a 1280 x 1024
# screen: Ctrl+plus makes the grid's cells larger on the screen and Ctrl+0
# brings back 20 px; a second window opens a title bar's height down and
# right of the first, not over it; once the first is killed, a new window
# takes the first place again. Every check reads the screen or the frames.
#
#   x11_view_test.sh PATH/TO/Cestomer
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

readonly SCREEN_WIDTH=1280 SCREEN_HEIGHT=1024
# The stored place of the window's frame.
readonly STORED_LEFT=216 STORED_TOP=146
readonly RED="255 0 0"

[[ $# -eq 1 && -x $1 ]] || { echo "usage: $0 PATH/TO/Cestomer" >&2; exit 2; }
cestomer=$(realpath "$1")
x11_need_tools Xvfb openbox xdotool xprop xwininfo import convert

x11_make_work cestomer-view first_pid second_pid third_pid

report() {
    echo "FAIL: $*" >&2
    import -window root "$work/screen.png" 2>/dev/null || true
    local log
    for log in "$work"/cestomer-*.log; do
        echo "--- $log:" >&2
        cat "$log" >&2 || true
    done
    exit 1
}

# window_of PID -> the visible main window of the program PID runs, once it
# is framed and has come to rest: its frame's geometry stays for a second.
window_of() {
    local pid=$1 w i frame='' now settled=0 found=''
    for ((i = 0; i < 150 && settled < 10; ++i)); do
        sleep 0.1
        if [[ -z $found ]]; then
            for w in $(xdotool search --onlyvisible --pid "$pid" --name '^Cestomer( – .+)?$' 2>/dev/null); do
                xdotool getwindowgeometry --shell "$w" | grep -qx 'WIDTH=593' && found=$w
            done
            [[ -n $found ]] || continue
        fi
        xprop -id "$found" _NET_FRAME_EXTENTS | grep -q '=' || continue
        now=$(x11_frame_geometry "$found")
        [[ $now == "$frame" ]] && settled=$((settled + 1)) || settled=0
        frame=$now
    done
    ((settled >= 10)) || report "no framed Cestomer window of process $pid at rest within 15 s"
    echo "$found"
}

# start VAR [ARG...]: starts the program in the work folder; its pid in VAR.
start() {
    local var=$1
    shift
    (cd "$work" && exec "$cestomer" "$@") >"$work/cestomer-$var.log" 2>&1 &
    printf -v "$var" '%s' "$!"
}

# red_run -> how many red pixels the grid's top row of cells shows from the
# first cell's interior on: its interior, a cell's size less its outline.
red_run() {
    import -window root "$work/screen.png"
    local x=$((origin_x + GRID_ORIGIN + 1)) y=$((origin_y + GRID_ORIGIN + 3))
    convert "$work/screen.png" -crop "200x1+$x+$y" +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk -v red="$RED" '{ $1 = $1 } $0 != red { exit } { n++ } END { print n + 0 }'
}

# wait_for_cell_size SIZE: within 10 s the first cell is SIZE pixels wide.
wait_for_cell_size() {
    local want=$(($1 - 2)) run deadline=$((SECONDS + 10))
    while :; do
        run=$(red_run)
        ((run == want)) && return
        ((SECONDS < deadline)) || report "the first cell's interior is $run px wide, not $want (cells of $1 px)"
        sleep 0.25
    done
}

x11_start_server "${SCREEN_WIDTH}x$SCREEN_HEIGHT"
x11_start_window_manager
x11_qt_environment
first_pid='' second_pid='' third_pid=''

# One route straight down: the first cell turns red, the one right of it is a wall.
printf '%s\n' "SX" ".X" "C:" >"$work/map.txt"
start first_pid map.txt
first=$(window_of "$first_pid")
read -r first_x first_y _ _ <<<"$(x11_frame_geometry "$first")"
[[ "$first_x $first_y" == "$STORED_LEFT $STORED_TOP" ]] ||
    report "the first window's frame is at $first_x,$first_y, not at the stored $STORED_LEFT,$STORED_TOP"
# The client area's corner, as the server has it (xdotool's is off by the
# frame's border under a window manager).
info=$(xwininfo -id "$first")
origin_x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
origin_y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")

wait_for_cell_size 20
echo "the map shows in cells of 20 px"
xdotool windowfocus --sync "$first"
xdotool key ctrl+plus
wait_for_cell_size 25
echo "Ctrl+plus: cells of 25 px"
xdotool key ctrl+plus
wait_for_cell_size 32
xdotool key ctrl+0
wait_for_cell_size 20
echo "Ctrl+0: cells of 20 px again"

# A second window while the first is open: down and right by the title bar.
start second_pid
second=$(window_of "$second_pid")
read -r second_x second_y _ _ <<<"$(x11_frame_geometry "$second")"
read -r _ _ title _ <<<"$(xprop -id "$second" -notype _NET_FRAME_EXTENTS |
    sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ',')"
((title > 0)) || report "openbox gave the second window no title bar"
[[ "$second_x $second_y" == "$((first_x + title)) $((first_y + title))" ]] ||
    report "the second window's frame is at $second_x,$second_y, not $title px down and right of the first's $first_x,$first_y"
echo "second window: frame at $second_x,$second_y, a title bar ($title px) down and right of the first"

# The first one killed outright: its place is free again for a new window.
import -window root "$work/cascade.png"
kill -KILL "$first_pid"
{ wait "$first_pid"; } 2>/dev/null || true
first_pid=''
start third_pid
third=$(window_of "$third_pid")
read -r third_x third_y _ _ <<<"$(x11_frame_geometry "$third")"
[[ "$third_x $third_y" == "$STORED_LEFT $STORED_TOP" ]] ||
    report "after the first window was killed, a new one's frame is at $third_x,$third_y, not $STORED_LEFT,$STORED_TOP"
echo "third window, the first killed: frame at $third_x,$third_y"
passed=1
echo "PASS: Ctrl+plus and Ctrl+0 zoom the cells on the screen; a second window opens offset"
