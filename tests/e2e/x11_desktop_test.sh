#!/usr/bin/env bash
# The program on a private X server with a 1366 x 768 screen, as on a small
# laptop: the window moves up to fit it; `Cestomer FILE` shows the marked map
# without a click; a file dragged from another program and dropped on the grid
# loads; the mouse wheel scrolls a 60 x 60 map. Every check reads the grid's
# pixels from a screenshot.
#
#   x11_desktop_test.sh PATH/TO/Cestomer PATH/TO/drag_source
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

readonly SCREEN_WIDTH=1366 SCREEN_HEIGHT=768
# The stored place and client size, and where they fit on this screen: moved
# up until the bottom edge is the screen's, the size kept.
readonly WINDOW_LEFT=216 WINDOW_TOP=$((768 - 687)) WINDOW_WIDTH=593 WINDOW_HEIGHT=687
readonly SOURCE_LEFT=1100 SOURCE_TOP=100

[[ $# -eq 2 && -x $1 && -x $2 ]] || { echo "usage: $0 PATH/TO/Cestomer PATH/TO/drag_source" >&2; exit 2; }
cestomer=$(realpath "$1") drag_source=$(realpath "$2")
x11_need_tools Xvfb xdotool import convert xprop

# screen_cells IMAGE X,Y... -> the colour at the centre of each grid cell given,
# one "R G B" line each, as the grid shows it from the client area's origin.
screen_cells() {
    local image=$1 cell x y
    shift
    for cell in "$@"; do
        x=$(cell_centre "${cell%,*}" "$origin_x")
        y=$(cell_centre "${cell#*,}" "$origin_y")
        convert "$image" -crop "1x1+$x+$y" +repage -depth 8 rgb:- | od -An -tu1 | xargs
    done
}

# wait_for_rows WHAT ROW...: within 20 s the grid's top-left cells show the
# marked ROWs, cell for cell.
wait_for_rows() {
    local what=$1 x y want seen deadline=$((SECONDS + 20))
    shift
    local -a cells=() wanted=()
    for ((y = 0; y < $#; ++y)); do
        local row=${*:y+1:1}
        for ((x = 0; x < ${#row}; ++x)); do
            cells+=("$x,$y")
            wanted+=("$(colour_of_code "${row:x:1}")")
        done
    done
    want=$(printf '%s\n' "${wanted[@]}")
    while :; do
        import -window root "$work/screen.png"
        seen=$(screen_cells "$work/screen.png" "${cells[@]}")
        [[ $seen == "$want" ]] && { echo "$what: the grid shows $*"; return; }
        ((SECONDS < deadline)) || report "$what: expected the cells $*, saw $(tr '\n' '/' <<<"$seen")"
        sleep 0.25
    done
}

x11_make_work cestomer-desktop source_pid cestomer_pid

report() {
    echo "FAIL: $*" >&2
    import -window root "$work/screen.png" 2>/dev/null || true
    echo "--- Cestomer's output:" >&2
    cat "$work/cestomer.log" >&2 || true
    echo "--- the drag source's output:" >&2
    cat "$work/source.log" >&2 2>/dev/null || true
    exit 1
}

x11_start_server "${SCREEN_WIDTH}x$SCREEN_HEIGHT"
x11_qt_environment

# The map of x11_load_test.sh: its first shortest route turns these cells 'O'.
printf '%s\n' "S.X" ".X." "..C" >"$work/start.txt"
# One route straight down; the wall at (1,0) was red on the first map.
printf '%s\n' "SX" ".X" "C:" >"$work/dropped.txt"
# 60 x 60: the start and the goal walled in at the top left, then rows whose
# first cell is black (row 1) or green, never red as the start's turns.
{
    printf 'SCX%s\n' "$(printf '.%.0s' {1..57})"
    printf 'XXX%s\n' "$(printf '.%.0s' {1..57})"
    for ((i = 2; i < 60; ++i)); do printf '%s\n' "$(printf '.%.0s' {1..60})"; done
} >"$work/large.txt"

# Named relative to the current folder, as on a command line, beside one of
# Qt's own options.
(cd "$work" && exec "$cestomer" -platform xcb start.txt) >"$work/cestomer.log" 2>&1 &
# shellcheck disable=SC2034 # read by the cleanup
cestomer_pid=$!

# By width alone: a window of another height is caught by the checks below.
x11_find_window "$WINDOW_WIDTH"
((origin_x >= 0 && origin_y >= 0 && origin_x + window_width <= SCREEN_WIDTH && origin_y + window_height <= SCREEN_HEIGHT)) ||
    report "window ${window_width}x$window_height at $origin_x,$origin_y does not fit the ${SCREEN_WIDTH}x$SCREEN_HEIGHT screen"
[[ "$origin_x $origin_y $window_width $window_height" == "$WINDOW_LEFT $WINDOW_TOP $WINDOW_WIDTH $WINDOW_HEIGHT" ]] ||
    report "window ${window_width}x$window_height at $origin_x,$origin_y, not ${WINDOW_WIDTH}x$WINDOW_HEIGHT at $WINDOW_LEFT,$WINDOW_TOP"
echo "window $window: ${window_width}x$window_height at $origin_x,$origin_y"
# Docks match a window to its menu entry by the class its desktop file names.
desktop_file="$(dirname "${BASH_SOURCE[0]}")/../../packaging/cz.cestomer.Cestomer.desktop"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
[[ -n $wm_class ]] || report "the desktop file names no StartupWMClass"
xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"\$" ||
    report "window class $(xprop -id "$window" WM_CLASS), not the desktop file's $wm_class"

wait_for_rows "Cestomer start.txt" "OOX" ".XO" "..O"

# drop FILE: drags FILE from the drag source onto the grid and lets go.
drop() {
    "$drag_source" "$1" "$SOURCE_LEFT" "$SOURCE_TOP" >"$work/source.log" 2>&1 &
    source_pid=$!
    x11_await_window '^Cestomer drag source$' 10 >/dev/null ||
        report "no drag source window within 10 s"
    sleep 0.3
    local from_x=$((SOURCE_LEFT + 60)) from_y=$((SOURCE_TOP + 40))
    local to_x=$((origin_x + 200)) to_y=$((origin_y + 300)) step
    xdotool mousemove --sync "$from_x" "$from_y" mousedown 1
    sleep 0.3
    # In steps, so that the drag sees the pointer leave its window and cross ours.
    for ((step = 1; step <= 10; ++step)); do
        xdotool mousemove --sync $((from_x + (to_x - from_x) * step / 10)) $((from_y + (to_y - from_y) * step / 10))
        sleep 0.05
    done
    sleep 0.3
    xdotool mouseup 1
    for ((step = 0; step < 50; ++step)); do
        grep -q '^drag ended' "$work/source.log" && break
        sleep 0.1
    done
    grep -q '^drag ended: dropped' "$work/source.log" || report "the drop was not taken"
}

# The target fetches the dropped data after the drag has ended: the source
# stays until the grid shows the file.
end_drag_source() {
    kill "$source_pid" 2>/dev/null || true
    wait "$source_pid" 2>/dev/null || true
    source_pid=''
}

drop "$work/dropped.txt"
wait_for_rows "dropped.txt" "OX" "OX" "O:"
end_drag_source

drop "$work/large.txt"
wait_for_rows "large.txt" "OO"
end_drag_source
# Over the grid, the wheel turned towards the user scrolls it down, by whole
# cells: the top-left cell is then one of a later row.
# Not where the drop let go: --sync waits for the pointer to move.
xdotool mousemove --sync $((origin_x + 150)) $((origin_y + 250)) click 5
deadline=$((SECONDS + 10))
while :; do
    import -window root "$work/screen.png"
    corner=$(screen_cells "$work/screen.png" 0,0)
    [[ $corner == "$(colour_of_code X)" || $corner == "$(colour_of_code .)" ]] && break
    ((SECONDS < deadline)) || report "the wheel did not scroll the grid (top-left cell $corner)"
    sleep 0.25
done
echo "wheel down: the top-left cell shows a later row ($corner)"
xdotool click 4 click 4 click 4
wait_for_rows "wheel up" "OO"
passed=1
echo "PASS: fitted window, map from the command line, dropped files, wheel"
