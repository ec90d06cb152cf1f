#!/usr/bin/env bash
# A map edited on disk and the folder of the last map, under a real window
# manager (Debian's openbox), read through the X clipboard (xclip):
#   1. `Cestomer folder/map.txt`: the title names the file and Ctrl+C in the
#      grid copies its count; the file rewritten, F5 loads it again without
#      the dialog, and Ctrl+C copies the new count;
#   2. Ctrl+Q ends that program, exit code 0;
#   3. a second start, in another folder that holds a map of the same name:
#      the name alone typed into the dialog of Ctrl+O loads the map of the
#      first start's folder, as its count on the clipboard tells.
# The settings stay in the work folder.
#
#   x11_reload_test.sh PATH/TO/Cestomer
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

readonly SCREEN_WIDTH=1366 SCREEN_HEIGHT=768
# The maps and their counts: open 2 x 2, open 3 x 3, and a start beside its
# goal (1 route) in the folder the programs start in.
readonly OPEN2='S.
.C' OPEN2_ROUTES=5
readonly OPEN3='S..
...
..C' OPEN3_ROUTES=235
readonly BESIDE='SC'

[[ $# -eq 1 && -x $1 ]] || { echo "usage: $0 PATH/TO/Cestomer" >&2; exit 2; }
cestomer=$(realpath "$1")
x11_need_tools Xvfb openbox xdotool xprop xclip

x11_make_work cestomer-reload first_pid second_pid

report() {
    echo "FAIL: $*" >&2
    x11_show_logs
    exit 1
}


# expect_copied_count ROUTES WHAT: within 10 s Ctrl+C in the grid, which a
# click has given the focus, puts ROUTES on the clipboard.
expect_copied_count() {
    local want=$1 what=$2 seen='' i x y
    x=$(cell_centre 0 "$origin_x") y=$(cell_centre 0 "$origin_y")
    # --sync waits for the pointer to move, seconds long when it is there already.
    if [[ $(xdotool getmouselocation) == "x:$x y:$y "* ]]; then
        xdotool click 1
    else
        xdotool mousemove --sync "$x" "$y" click 1
    fi
    seen=$(x11_copied "$window" "$want") ||
        report "$what: Ctrl+C put '$seen' on the clipboard, not $want"
    echo "$what: $seen routes"
}

# expect_title NAME: a window of the program is titled for NAME within 15 s.
expect_title() {
    x11_await_window "^Cestomer – ${1//./\\.}\$" 15 >/dev/null ||
        report "no window titled for $1 within 15 s"
}

x11_start_server "${SCREEN_WIDTH}x$SCREEN_HEIGHT"
x11_start_window_manager
x11_qt_environment
# shellcheck disable=SC2034 # the cleanup ends the second
first_pid='' second_pid=''

mkdir "$work/maps"
echo "$OPEN2" >"$work/maps/map.txt"
echo "$BESIDE" >"$work/map.txt"

x11_start_in_work first_pid maps/map.txt
expect_title map.txt
x11_find_window 593
expect_copied_count "$OPEN2_ROUTES" "the map named at start"

# Rewritten in place, as an editor saves it.
echo "$OPEN3" >"$work/maps/map.txt"
xdotool key --window "$window" F5
expect_copied_count "$OPEN3_ROUTES" "F5 after the map was edited"
[[ -z $(xdotool search --onlyvisible --name '^Mapa$' 2>/dev/null) ]] || report "F5 opened the dialog"

# Typed, not sent: a key sent to a window that is gone by its release fails.
xdotool windowfocus --sync "$window"
xdotool key ctrl+q
for ((i = 0; i < 100; ++i)); do
    kill -0 "$first_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$first_pid" 2>/dev/null && report "the program runs on 10 s after Ctrl+Q"
status=0
wait "$first_pid" || status=$?
first_pid=''
((status == 0)) || report "the program ended with exit code $status after Ctrl+Q"
grep -qxF "lastFolder=$work/maps" "$work/settings/Cestomer/Cestomer.conf" ||
    report "the work folder's settings do not hold the map's folder"
echo "Ctrl+Q: ended with exit code 0, the map's folder stored in the work folder's settings"

# The name alone, in the folder the dialog opens in: the first start's.
x11_start_in_work second_pid
x11_find_window 593
x11_open_map_dialog --key
x11_answer_map_dialog map.txt
expect_title map.txt
expect_copied_count "$OPEN3_ROUTES" "a second start's dialog, the name alone typed"

passed=1
echo "PASS: F5 loads the edited map; a second start's dialog opens in the folder of the first's map"
