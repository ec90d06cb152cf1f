#!/usr/bin/env bash
# Loads a map through the real window on a private X server, as a user would:
# first Ctrl+O and Escape in a dialog that opens in /proc, then click "Načíst
# mapu", type the file's path into the dialog, press Return. Then reads the
# grid's pixels from a screenshot and checks every map cell's colour.
#
#   x11_load_test.sh PATH/TO/Cestomer   the end-to-end run
#   x11_load_test.sh --self-check       checks the pixel reading and the cell
#                                       check on pictures made here; needs no X
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

# Where the program promises its window: client area origin and size.
readonly WINDOW_LEFT=216 WINDOW_TOP=146 WINDOW_WIDTH=593 WINDOW_HEIGHT=687

# The map, and its marking worked out by hand. The start (0,0) tries right
# first: (1,0); from there right and down are walls and left is taken, so the
# next try is down-right to (2,1), whose down neighbour (2,2) is the goal. That
# first route has 4 points, and none has 3: the only cell next to both (0,0)
# and (2,2) is the wall (1,1). The tie (0,0),(0,1),(1,2),(2,2) is found later
# and is not marked. Every point of the route, start and goal too, turns 'O'.
readonly MAP_ROWS=("S.X" ".X." "..C")
readonly MARKED_ROWS=("OOX" ".XO" "..O")
# A cell that is '.' in the file: it turns red only through the marking.
readonly PROBE_X=1 PROBE_Y=0

# pixel_rgb IMAGE X Y -> "R G B" in 0..255, or "outside" beyond the picture.
pixel_rgb() {
    local bytes width height
    # A crop beyond the picture gives a transparent pixel, not an error.
    read -r width height <<<"$(identify -format '%w %h' "$1")"
    if (($2 < 0 || $3 < 0 || $2 >= width || $3 >= height)); then
        echo "outside"
        return
    fi
    bytes=$(convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- 2>/dev/null | od -An -tu1 | xargs) || true
    if [[ $bytes =~ ^[0-9]+\ [0-9]+\ [0-9]+$ ]]; then
        echo "$bytes"
    else
        echo "outside"
    fi
}

# check_cells IMAGE ORIGIN_X ORIGIN_Y: every map cell in its expected colour;
# prints each cell that is not and returns non-zero then.
check_cells() {
    local image=$1 ox=$2 oy=$3 wrong=0 x y code want seen
    for ((y = 0; y < ${#MARKED_ROWS[@]}; ++y)); do
        for ((x = 0; x < ${#MARKED_ROWS[y]}; ++x)); do
            code=${MARKED_ROWS[y]:x:1}
            want=$(colour_of_code "$code")
            seen=$(pixel_rgb "$image" "$(cell_centre "$x" "$ox")" "$(cell_centre "$y" "$oy")")
            if [[ $seen != "$want" ]]; then
                echo "cell ($x,$y) code '$code' (file '${MAP_ROWS[y]:x:1}'): expected $want, saw $seen" >&2
                wrong=1
            fi
        done
    done
    return "$wrong"
}

# draw_grid_args ORIGIN_X ORIGIN_Y [ROW...]: convert drawing arguments that
# paint ROWs the way the grid does, for the self-check's pictures.
draw_grid_args() {
    local ox=$1 oy=$2 y=0 x row left top r g b
    shift 2
    for row in "$@"; do
        for ((x = 0; x < ${#row}; ++x)); do
            left=$((ox + GRID_ORIGIN + CELL * x))
            top=$((oy + GRID_ORIGIN + CELL * y))
            read -r r g b <<<"$(colour_of_code "${row:x:1}")"
            printf '%s\n' -fill black -draw "rectangle $left,$top $((left + CELL - 1)),$((top + CELL - 1))"
            printf '%s\n' -fill "rgb($r,$g,$b)" -draw "rectangle $((left + 1)),$((top + 1)) $((left + CELL - 2)),$((top + CELL - 2))"
        done
        y=$((y + 1))
    done
}

self_check() {
    command -v convert >/dev/null || { echo "skipping: ImageMagick's convert is missing"; exit "$SKIP"; }
    dir=$(mktemp -d "${TMPDIR:-/tmp}/cestomer-e2e-check.XXXXXX")
    trap 'rm -rf "$dir"' EXIT

    # Columns and rows differ in size and colour, so that swapped or
    # off-by-one coordinates show.
    convert -size 7x4 xc:white -fill red -draw 'point 5,1' -fill 'rgb(0,128,0)' -draw 'point 0,3' \
        -fill 'rgb(128,0,128)' -draw 'point 6,3' "$dir/dots.png"
    [[ $(pixel_rgb "$dir/dots.png" 5 1) == "255 0 0" ]] || fail "pixel (5,1) not red"
    [[ $(pixel_rgb "$dir/dots.png" 1 5) == outside ]] || fail "pixel (1,5) not outside"
    [[ $(pixel_rgb "$dir/dots.png" 0 3) == "0 128 0" ]] || fail "pixel (0,3) not green"
    [[ $(pixel_rgb "$dir/dots.png" 6 3) == "128 0 128" ]] || fail "pixel (6,3) not purple"
    [[ $(pixel_rgb "$dir/dots.png" 4 1) == "255 255 255" ]] || fail "pixel (4,1) not white"

    # The code colours against ImageMagick's colour names, a source of their own.
    local pair
    for pair in "X black" ". green" ": yellow" "S lime" "C purple" "O red" "A white"; do
        convert -size 1x1 "xc:${pair#* }" "$dir/colour.png"
        [[ $(pixel_rgb "$dir/colour.png" 0 0) == "$(colour_of_code "${pair%% *}")" ]] ||
            fail "code '${pair%% *}' is not shown ${pair#* }"
    done

    # A screen with the marked map drawn at the window's place passes; one
    # cell left in its file colour, or the map drawn half a cell low, does not.
    local -a args
    mapfile -t args < <(draw_grid_args "$WINDOW_LEFT" "$WINDOW_TOP" "${MARKED_ROWS[@]}")
    convert -size 400x300 xc:white "${args[@]}" "$dir/good.png"
    check_cells "$dir/good.png" "$WINDOW_LEFT" "$WINDOW_TOP" || fail "a correct grid is rejected"

    mapfile -t args < <(draw_grid_args "$WINDOW_LEFT" "$WINDOW_TOP" "OOX" ".X." "..O")
    convert -size 400x300 xc:white "${args[@]}" "$dir/unmarked.png"
    ! check_cells "$dir/unmarked.png" "$WINDOW_LEFT" "$WINDOW_TOP" 2>/dev/null ||
        fail "a grid missing a marked cell passes"

    mapfile -t args < <(draw_grid_args "$WINDOW_LEFT" "$((WINDOW_TOP + CELL / 2))" "${MARKED_ROWS[@]}")
    convert -size 400x300 xc:white "${args[@]}" "$dir/shifted.png"
    ! check_cells "$dir/shifted.png" "$WINDOW_LEFT" "$WINDOW_TOP" 2>/dev/null ||
        fail "a grid drawn half a cell low passes"
    echo "PASS: pixel reading and cell check"
}

if [[ ${1:-} == --self-check ]]; then
    self_check
    exit 0
fi

[[ $# -eq 1 && -x $1 ]] || { echo "usage: $0 PATH/TO/Cestomer | --self-check" >&2; exit 2; }
cestomer=$1
x11_need_tools Xvfb xdotool import convert identify

x11_make_work cestomer-e2e cestomer_pid

# Shows what was on the screen when a step failed.
report() {
    echo "FAIL: $*" >&2
    echo "visible windows:" >&2
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        echo "  $w '$(xdotool getwindowname "$w")' $(xdotool getwindowgeometry "$w" | tr -s '\n ' ' ')" >&2
    done
    import -window root "$work/screen.png" 2>/dev/null || true
    echo "--- Cestomer's output:" >&2
    cat "$work/cestomer.log" >&2 || true
    exit 1
}

x11_start_server 1280x1024
x11_qt_environment

map="$work/map.txt"
printf '%s\n' "${MAP_ROWS[@]}" >"$map"

# Qt's dialog opens where it was last, /proc here, as after a file chosen
# there: its list must not read the kernel's files (/proc/kmsg would block a
# read by root for good).
mkdir -p "$work/config"
printf '[FileDialog]\nlastVisited=file:///proc\n' >"$work/config/QtProject.conf"
(cd "$work" && XDG_CONFIG_HOME="$work/config" exec "$cestomer") >"$work/cestomer.log" 2>&1 &
# shellcheck disable=SC2034 # read by the cleanup
cestomer_pid=$!

x11_find_window "$WINDOW_WIDTH" "$WINDOW_HEIGHT"
[[ $origin_x == "$WINDOW_LEFT" && $origin_y == "$WINDOW_TOP" ]] ||
    report "window at $origin_x,$origin_y, not at $WINDOW_LEFT,$WINDOW_TOP"
echo "window $window at $origin_x,$origin_y"

# wait_gone NAME: up to 10 s for the last visible window named NAME to go.
wait_gone() {
    local i
    for ((i = 0; i < 100; ++i)); do
        [[ -z $(xdotool search --onlyvisible --name "$1" 2>/dev/null) ]] && return
        sleep 0.1
    done
    report "the window '$1' stays open"
}
xdotool windowfocus --sync "$window"
xdotool key ctrl+o
x11_await_window '^Mapa$' 10 >/dev/null ||
    report "no dialog 'Mapa' within 10 s of Ctrl+O"
sleep 1 # its list of /proc in
xdotool key Escape
wait_gone '^Mapa$'
# The cancel's box, answered.
x11_await_window '^Chyba$' 10 >/dev/null ||
    report "no box 'Chyba' after the dialog was cancelled"
xdotool key Return
wait_gone '^Chyba$'
echo "the dialog opened in /proc and closed"

x11_open_map_dialog
[[ $(xdotool getwindowfocus) == "$dialog" ]] || report "the dialog has not the keyboard focus"
x11_answer_map_dialog "$map"
echo "dialog closed"

# The load and paint take a moment; a red probe cell says the marked map is up.
red=$(colour_of_code O)
deadline=$((SECONDS + 20))
while :; do
    import -window root "$work/screen.png"
    probe=$(pixel_rgb "$work/screen.png" "$(cell_centre "$PROBE_X" "$origin_x")" "$(cell_centre "$PROBE_Y" "$origin_y")")
    [[ $probe == "$red" ]] && break
    ((SECONDS < deadline)) || { check_cells "$work/screen.png" "$origin_x" "$origin_y" || true; report "cell ($PROBE_X,$PROBE_Y) not red within 20 s (saw $probe)"; }
    sleep 0.25
done
check_cells "$work/screen.png" "$origin_x" "$origin_y" || report "the grid shows wrong colours"
passed=1
echo "PASS: the marked map is drawn"
