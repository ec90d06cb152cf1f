#!/usr/bin/env bash
# A search that would never end, cut short from outside, on a private X server:
# load a long open map through the dialog, and while the search runs
#   1. ask the window to close, as a window manager does (WM_DELETE_WINDOW),
#   2. destroy the window under the program (xdotool windowclose).
# Each time the process must end within a second, with exit code 0.
#
#   x11_close_test.sh PATH/TO/Cestomer PATH/TO/x11_close_window
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

# Where the program promises its window: client area size.
readonly WINDOW_WIDTH=593 WINDOW_HEIGHT=687
# The most a close may take to end the process.
readonly EXIT_WITHIN_MS=1000

[[ $# -eq 2 && -x $1 && -x $2 ]] ||
    { echo "usage: $0 PATH/TO/Cestomer PATH/TO/x11_close_window" >&2; exit 2; }
cestomer=$(realpath "$1") close_window=$(realpath "$2")
x11_need_tools Xvfb xdotool

x11_make_work cestomer-close cestomer_pid

report() {
    echo "FAIL: $*" >&2
    echo "--- Cestomer's output:" >&2
    cat "$work/cestomer.log" >&2 || true
    exit 1
}

x11_start_server 1280x1024
x11_qt_environment

# A count of hours that holds little memory: a square open map would run the
# budget out within seconds where memory is short, and the search would end
# before the close.
map="$work/open.txt"
open_map 200000 5 >"$map"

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

# start_search: starts Cestomer, loads the open map through the dialog and
# waits until the search is under way; sets cestomer_pid and window.
start_search() {
    (cd "$work" && exec "$cestomer") >"$work/cestomer.log" 2>&1 &
    cestomer_pid=$!

    x11_find_window "$WINDOW_WIDTH" "$WINDOW_HEIGHT"
    x11_open_map_dialog
    x11_answer_map_dialog "$map"

    # A search under way keeps its threads busy, an idle window takes next to
    # no CPU time; a fifth of a second in one of five seconds leaves room for
    # a busy machine.
    sleep 0.5
    local before after tries
    for ((tries = 0; tries < 5; ++tries)); do
        before=$(cpu_ticks "$cestomer_pid") || report "Cestomer ended before the search"
        sleep 1
        after=$(cpu_ticks "$cestomer_pid") || report "Cestomer ended during the search"
        (((after - before) * 5 >= $(getconf CLK_TCK))) && break
    done
    ((tries < 5)) ||
        report "no search running: $((after - before)) ticks of CPU time in the last second"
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
