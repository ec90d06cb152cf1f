#!/usr/bin/env bash
# Long loads through the real window on a private X server, under an
# address-space limit of 4 GiB (ulimit -v), as a user sees them:
#   1. an open 15 x 15 map, whose count is guessed to need more than the
#      memory it has but not so much more that it is given up at once: the
#      progress bar shows in the status line while the count runs, then the
#      box "Nedostatek paměti !" comes; after Return the
#      grid shows the shortest route, the diagonal, in red, and the bar is gone;
#   2. the same map stopped with Escape 3 s into the load: the diagonal is red
#      while the count runs, its shortest route being found first; after
#      Escape it stays red, no box comes, and the bar is gone;
#   3. an open 8 x 200 map: the bar's filled part, the share of the count's
#      guessed work done, grows from one screenshot to the next (on the
#      15 x 15 map the count would need far more than the memory it has, and
#      the bar stands near its start until memory runs out);
#   4. a map without a route after one with a route: panel 1 reads
#      "Nalezeno cest: 0" again, pixel for pixel as at the start.
# Every check reads pixels of screenshots of the window.
#
#   x11_long_load_test.sh PATH/TO/Cestomer
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

readonly WINDOW_WIDTH=593 WINDOW_HEIGHT=687
readonly MEMORY_LIMIT_KIB=4194304
# In the client area: the right end of the status line's last panel, where the
# progress bar shows (and nothing else: the panel's text ends far to the left),
# and panel 1's inside, where its text stands.
readonly BAR_AREA=110x13+466+672 PANEL1_AREA=480x13+102+672
# That area's middle row, across the whole bar.
readonly BAR_ROW=110x1+466+678
# The most the box may take to come, and the bound a user sees for a stop.
readonly BOX_WITHIN_S=80 STOP_WITHIN_MS=1000
# Escape is pressed this long into the load.
readonly STOP_AFTER_MS=3000

[[ $# -eq 1 && -x $1 ]] || { echo "usage: $0 PATH/TO/Cestomer" >&2; exit 2; }
cestomer=$(realpath "$1")
x11_need_tools Xvfb xdotool import convert

x11_make_work cestomer-long-load cestomer_pid

report() {
    echo "FAIL: $*" >&2
    import -window root "$work/screen.png" 2>/dev/null || true
    echo "--- Cestomer's output:" >&2
    cat "$work/cestomer.log" >&2 || true
    exit 1
}

# shot FILE: the window's client area as it is on the screen now.
shot() {
    import -window "$window" "$1" || report "no screenshot of window $window"
}

# area_sum IMAGE GEOMETRY -> a checksum of that part's pixels.
area_sum() {
    convert "$1" -crop "$2" +repage -depth 8 rgb:- | cksum
}

# filled IMAGE -> how many pixels of the bar's middle row are the bar's blue.
filled() {
    convert "$1" -crop "$BAR_ROW" +repage -depth 8 txt:- |
        awk -F'[(),]+' 'NR > 1 && $5 > $3 + 60 { n++ } END { print n + 0 }'
}

# grid_rows IMAGE COLUMNS ROWS -> the map's top-left COLUMNS x ROWS cells as the
# grid shows them, one line of cell codes a row ('?' for a colour of no code).
grid_rows() {
    local code colours=''
    for code in X . : S C O; do
        colours+="$(colour_of_code "$code") $code;"
    done
    convert "$1" -crop "$((CELL * $2))x$((CELL * $3))+$GRID_ORIGIN+$GRID_ORIGIN" +repage -depth 8 txt:- |
        awk -F'[:(), ]+' -v cell="$CELL" -v columns="$2" -v rows="$3" -v colours="$colours" '
            BEGIN {
                n = split(colours, pairs, ";")
                for (i = 1; i < n; ++i) { split(pairs[i], p, " "); code[p[1] " " p[2] " " p[3]] = p[4] }
            }
            NR > 1 && $1 % cell == cell / 2 && $2 % cell == cell / 2 {
                rgb = $3 " " $4 " " $5
                seen[int($1 / cell), int($2 / cell)] = (rgb in code) ? code[rgb] : "?"
            }
            END {
                for (y = 0; y < rows; ++y) {
                    line = ""
                    for (x = 0; x < columns; ++x) line = line seen[x, y]
                    print line
                }
            }'
}

# other_windows -> the visible windows named Cestomer besides the main one: a
# box of the program's own (its other boxes are captioned "Chyba").
other_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Cestomer( – .+)?$' 2>/dev/null); do
        [[ $w == "$window" ]] || echo "$w"
    done
}

# load FILE: loads FILE through the dialog; sets load_start (ms) to the
# dialog's close, when the load is under way.
load() {
    x11_open_map_dialog
    x11_answer_map_dialog "$1"
    load_start=$(now_ms)
}

# wait_for_grid WHAT WITHIN_MS ROW...: polls until the grid shows the ROWs;
# sets shown_at (ms) to the start of the screenshot that showed them.
wait_for_grid() {
    local what=$1 within=$2 started seen
    shift 2
    local want
    want=$(printf '%s\n' "$@")
    started=$(now_ms)
    while :; do
        shown_at=$(now_ms)
        shot "$work/screen.png"
        seen=$(grid_rows "$work/screen.png" "${#1}" "$#")
        [[ $seen == "$want" ]] && return
        (($(now_ms) - started <= within)) ||
            report "$what: the grid shows $(tr '\n' '/' <<<"$seen") after $within ms, not $*"
        sleep 0.1
    done
}

# wait_for_bar WITHIN_MS: polls until the bar's area no longer looks as at
# the start; leaves that screenshot in bar.png.
wait_for_bar() {
    local started
    started=$(now_ms)
    while :; do
        shot "$work/bar.png"
        [[ $(area_sum "$work/bar.png" "$BAR_AREA") != "$plain_bar" ]] && return
        (($(now_ms) - started <= $1)) || report "no progress bar within $1 ms of the load's start"
        sleep 0.1
    done
}

x11_start_server 1280x1024
x11_qt_environment

# Open maps: on the square one the shortest route is the diagonal.
open_map 15 15 >"$work/open15.txt"
open_map 8 200 >"$work/long.txt"
# The 15 x 15 map as the grid shows it while it is counted and once marked.
dots=$(printf '.%.0s' {1..15})
diagonal=()
for ((y = 0; y < 15; ++y)); do
    diagonal+=("${dots:0:y}O${dots:y+1}")
done
printf '%s\n' "S." ".C" >"$work/routed.txt"
printf '%s\n' "SXX" "XXC" >"$work/no_route.txt"

(ulimit -v "$MEMORY_LIMIT_KIB" && cd "$work" && exec "$cestomer") >"$work/cestomer.log" 2>&1 &
# shellcheck disable=SC2034 # read by the cleanup
cestomer_pid=$!
x11_find_window "$WINDOW_WIDTH" "$WINDOW_HEIGHT"

# The window at the start, once two screenshots agree: panel 1 reads
# "Nalezeno cest: 0" and the bar's place is a plain panel.
shot "$work/start.png"
for ((i = 0; i < 50; ++i)); do
    sleep 0.2
    shot "$work/start_again.png"
    cmp -s "$work/start.png" "$work/start_again.png" && break
    mv "$work/start_again.png" "$work/start.png"
done
plain_bar=$(area_sum "$work/start.png" "$BAR_AREA")
zero_routes=$(area_sum "$work/start.png" "$PANEL1_AREA")

# 1. Out of memory.
load "$work/open15.txt"
wait_for_bar 10000
cp "$work/bar.png" "$work/memory_bar.png"
# The bar stays while the count runs: a screenshot a second, the box looked
# for five times as often so that its time is measured closely.
bar_shots=1 widths=$(filled "$work/bar.png") last_shot=$(now_ms) bar_gone=''
while [[ -z $(other_windows) ]]; do
    (($(now_ms) - load_start <= BOX_WITHIN_S * 1000)) || report "no box within $BOX_WITHIN_S s of the load's start"
    sleep 0.2
    [[ -z $bar_gone && $(now_ms) -ge $((last_shot + 1000)) ]] || continue
    last_shot=$(now_ms)
    shot "$work/screen.png"
    if [[ $(area_sum "$work/screen.png" "$BAR_AREA") == "$plain_bar" ]]; then
        # The bar goes just before the box comes.
        bar_gone=$last_shot
    else
        bar_shots=$((bar_shots + 1)) widths+=" $(filled "$work/screen.png")"
    fi
done
box_ms=$(($(now_ms) - load_start))
[[ -z $bar_gone ]] || (($(now_ms) - bar_gone <= 2000)) ||
    report "the progress bar went $(($(now_ms) - bar_gone)) ms before the box came"
box=$(other_windows | head -n1)
box_geometry=$(xdotool getwindowgeometry "$box" | sed -n 's/^ *Geometry: //p')
echo "load to the memory box: $box_ms ms; the bar in $bar_shots screenshots a second apart, filled $widths px"
((bar_shots >= 2)) || report "the bar showed in $bar_shots screenshot before the box"
read -r box_width box_height <<<"${box_geometry/x/ }"
((box_width < WINDOW_WIDTH / 2 && box_height < WINDOW_HEIGHT / 4)) ||
    report "the window that came is $box_geometry, no box"
import -window root "$work/memory_box.png"
for ((i = 0; i < 50; ++i)); do
    [[ $(xdotool getwindowfocus) == "$box" ]] && break
    sleep 0.1
done
xdotool key Return
for ((i = 0; i < 50; ++i)); do
    [[ -z $(other_windows) ]] && break
    sleep 0.1
done
[[ -z $(other_windows) ]] || report "the box stays after Return"
wait_for_grid "after the memory box" 10000 "${diagonal[@]}"
cp "$work/screen.png" "$work/memory_route.png"
# The estimate made beside the count goes on after the box, for up to its
# 10 s; then the bar goes.
for ((i = 0; i < 150; ++i)); do
    import -window "$window" "$work/screen.png"
    [[ $(area_sum "$work/screen.png" "$BAR_AREA") == "$plain_bar" ]] && break
    sleep 0.1
done
[[ $(area_sum "$work/screen.png" "$BAR_AREA") == "$plain_bar" ]] || report "the bar stays 15 s after the memory box"
echo "PASS: out of memory: bar, box $box_geometry, then the route marked"

# 2. Stopped.
load "$work/open15.txt"
wait_for_grid "the new map while it is counted" 5000 "${diagonal[@]}"
route_ms=$((shown_at - load_start))
wait_for_bar 5000
[[ -z $(other_windows) ]] || report "a box came before Escape"
[[ $(xdotool getwindowfocus) == "$window" ]] || xdotool windowfocus --sync "$window"
while (($(now_ms) - load_start < STOP_AFTER_MS)); do sleep 0.02; done
pressed=$(now_ms)
xdotool key Escape
# The route shows already: the stop shows as the bar going.
while :; do
    shown_at=$(now_ms)
    shot "$work/screen.png"
    [[ $(area_sum "$work/screen.png" "$BAR_AREA") == "$plain_bar" ]] && break
    (($(now_ms) - pressed <= STOP_WITHIN_MS)) || report "the bar stays $STOP_WITHIN_MS ms after Escape"
    sleep 0.05
done
stop_ms=$((shown_at - pressed))
cp "$work/screen.png" "$work/stopped.png"
[[ $(grid_rows "$work/screen.png" 15 15) == "$(printf '%s\n' "${diagonal[@]}")" ]] ||
    report "the route is not marked after Escape"
sleep 0.5
[[ -z $(other_windows) ]] || report "a box came after Escape"
echo "PASS: the route showed $route_ms ms into the load, while it was counted; Escape $((pressed - load_start)) ms into it: the bar went $stop_ms ms later, the route marked, no box"

# 3. A bar that moves.
load "$work/long.txt"
wait_for_bar 5000
before=$(filled "$work/bar.png") grown=''
for ((i = 0; i < 8; ++i)); do
    sleep 1
    shot "$work/screen.png"
    after=$(filled "$work/screen.png")
    ((after > before)) && { grown="$before px, a second later $after px"; break; }
    before=$after
done
[[ -n $grown ]] || report "the bar's filled part stays at $before px"
cp "$work/screen.png" "$work/moving_bar.png"
xdotool key Escape
deadline=$((SECONDS + 10))
until [[ $(area_sum "$work/screen.png" "$BAR_AREA") == "$plain_bar" ]]; do
    ((SECONDS < deadline)) || report "the bar stays 10 s after Escape"
    sleep 0.1
    shot "$work/screen.png"
done
echo "PASS: the bar grows: $grown"

# 4. No route after a route.
load "$work/routed.txt"
wait_for_grid "S./.C" 10000 "O." ".O"
[[ $(area_sum "$work/screen.png" "$PANEL1_AREA") != "$zero_routes" ]] ||
    report "panel 1 reads as at the start after a map with routes"
load "$work/no_route.txt"
wait_for_grid "SXX/XXC" 10000 "SXX" "XXC"
for ((i = 0; i < 20; ++i)); do
    [[ $(area_sum "$work/screen.png" "$PANEL1_AREA") == "$zero_routes" ]] && break
    sleep 0.1
    shot "$work/screen.png"
done
cp "$work/screen.png" "$work/no_route.png"
[[ $(area_sum "$work/screen.png" "$PANEL1_AREA") == "$zero_routes" ]] ||
    report "panel 1 does not read 'Nalezeno cest: 0' after a map without a route"
passed=1
echo "PASS: panel 1 reads as at the start after a map without a route"
