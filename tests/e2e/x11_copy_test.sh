#!/usr/bin/env bash
# The count and a box's text on the X clipboard, under a real window manager
# (Debian's openbox): Ctrl+C in the grid, once a click has given it the focus,
# puts the count's digits on the clipboard, as xclip reads them from the
# program; and the box of a file of 257 lines names the file and the
# limit of 256 lines, as Ctrl+C in the box copies them.
#
#   x11_copy_test.sh PATH/TO/Cestomer
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

readonly SCREEN_WIDTH=1366 SCREEN_HEIGHT=768
# An open 6 x 6 map has this many routes.
readonly OPEN6_ROUTES=22132498074021

[[ $# -eq 1 && -x $1 ]] || { echo "usage: $0 PATH/TO/Cestomer" >&2; exit 2; }
cestomer=$(realpath "$1")
x11_need_tools Xvfb openbox xdotool xprop xclip

x11_make_work cestomer-copy cestomer_pid

report() {
    echo "FAIL: $*" >&2
    echo "--- Cestomer's output:" >&2
    cat "$work/cestomer.log" >&2 || true
    exit 1
}


x11_start_server "${SCREEN_WIDTH}x$SCREEN_HEIGHT"
x11_start_window_manager
x11_qt_environment

open_map 6 6 >"$work/open6.txt"
for ((i = 0; i < 257; ++i)); do echo 'S.'; done >"$work/long.txt"

"$cestomer" "$work/open6.txt" >"$work/cestomer.log" 2>&1 &
cestomer_pid=$!
x11_await_window '^Cestomer – open6\.txt$' 15 >/dev/null ||
    report "no window titled for open6.txt within 15 s"
x11_find_window 593

# A click on the grid gives it the focus; the count may still be at work.
xdotool mousemove --sync "$(cell_centre 2 "$origin_x")" "$(cell_centre 2 "$origin_y")" click 1
seen=$(x11_copied "$window" "$OPEN6_ROUTES") ||
    report "Ctrl+C in the grid put '$seen' on the clipboard, not $OPEN6_ROUTES"
echo "Ctrl+C in the grid: $seen"

# Ctrl+O, the button's key, opens the dialog.
x11_open_map_dialog --key
x11_answer_map_dialog "$work/long.txt"
box=$(x11_await_window '^Chyba$' 10) ||
    report "no box 'Chyba' for a file of 257 lines"
for ((i = 0; i < 50; ++i)); do
    [[ $(xdotool getwindowfocus) == "$box" ]] && break
    sleep 0.1
done
want="Chyba
Chyba při čtení souboru !
Soubor: $work/long.txt
Soubor má víc řádků, než mapa pojme (nejvýš 256)."
seen=$(x11_copied "$box" "$want" 50) || report "the box of 257 lines copied '$seen'"
echo "the box of 257 lines names the file and the limit"
xdotool key Return
for ((i = 0; i < 50; ++i)); do
    [[ -z $(xdotool search --onlyvisible --name '^Chyba$' 2>/dev/null) ]] && break
    sleep 0.1
done
[[ -z $(xdotool search --onlyvisible --name '^Chyba$' 2>/dev/null) ]] || report "the box stays open after Return"

passed=1
echo PASS
