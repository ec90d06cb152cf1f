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
    x11_show_logs
    exit 1
}

# window_of PID -> the visible main window of the program PID runs, once the
# window manager has framed it.
window_of() {
    local pid=$1 w i
    for ((i = 0; i < 150; ++i)); do
        # --all: the process's window of that name, not any window of either.
        for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Cestomer( – .+)?$' 2>/dev/null); do
            xdotool getwindowgeometry --shell "$w" | grep -qx 'WIDTH=593' || continue
            xprop -id "$w" _NET_FRAME_EXTENTS | grep -q '=' || continue
            echo "$w"
            return
        done
        sleep 0.1
    done
    report "no framed Cestomer window of process $pid within 15 s"
}

# wait_for_frame WINDOW X Y WHAT: within 15 s the window's frame has its top
# left corner at X,Y (the program fits it once it knows the frame) and stays
# there for half a second.
wait_for_frame() {
    local window=$1 want="$2 $3" what=$4 i x y settled=0
    for ((i = 0; i < 150 && settled < 5; ++i)); do
        read -r x y _ _ <<<"$(x11_frame_geometry "$window")"
        [[ "$x $y" == "$want" ]] && settled=$((settled + 1)) || settled=0
        sleep 0.1
    done
    ((settled >= 5)) || report "$what: the frame is at $x,$y, not at $2,$3"
    echo "$what: frame at $x,$y"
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
x11_start_in_work first_pid map.txt
first=$(window_of "$first_pid")
wait_for_frame "$first" "$STORED_LEFT" "$STORED_TOP" "first window"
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
x11_start_in_work second_pid
second=$(window_of "$second_pid")
read -r _ _ title _ <<<"$(xprop -id "$second" -notype _NET_FRAME_EXTENTS |
    sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ',')"
((title > 0)) || report "openbox gave the second window no title bar"
wait_for_frame "$second" $((STORED_LEFT + title)) $((STORED_TOP + title)) \
    "second window, a title bar ($title px) down and right of the first"
import -window root "$work/cascade.png"

# The first one killed outright: its place is free again for a new window.
kill -KILL "$first_pid"
{ wait "$first_pid"; } 2>/dev/null || true
first_pid=''
x11_start_in_work third_pid
third=$(window_of "$third_pid")
wait_for_frame "$third" "$STORED_LEFT" "$STORED_TOP" "a third window, the first killed"
passed=1
echo "PASS: Ctrl+plus and Ctrl+0 zoom the cells on the screen; a second window opens offset"
