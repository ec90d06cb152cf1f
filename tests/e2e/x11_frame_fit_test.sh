#!/usr/bin/env bash
# The program's first start on a 1366 x 768 screen under a real window manager
# (Debian's openbox): the whole window, its title bar and frame included, lies
# inside the work area, once with the bare screen, then with a panel along the
# bottom edge that reserves its strip, low (the window moves up) and high (it
# also shrinks). The window's bottom row, its status line, shows on the
# screen, not under the panel.
#
#   x11_frame_fit_test.sh PATH/TO/Cestomer PATH/TO/x11_strut_panel
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_session.sh"

readonly SCREEN_WIDTH=1366 SCREEN_HEIGHT=768
# The stored place of the window's frame and its client size.
readonly STORED_LEFT=216 STORED_WIDTH=593 STORED_HEIGHT=687
# The panels: none, one the framed window fits above when moved up, and one
# it only fits above when its client area is lower.
readonly PANEL_HEIGHTS=(0 40 100)
# x11_strut_panel's colour, and what Xvfb shows where no window is.
readonly PANEL_COLOUR="32 80 160" ROOT_COLOUR="0 0 0"

[[ $# -eq 2 && -x $1 && -x $2 ]] || { echo "usage: $0 PATH/TO/Cestomer PATH/TO/x11_strut_panel" >&2; exit 2; }
cestomer=$(realpath "$1") strut_panel=$(realpath "$2")
x11_need_tools Xvfb openbox xdotool xprop xwininfo import convert

x11_make_work cestomer-frame cestomer_pid panel_pid

report() {
    echo "FAIL: $*" >&2
    import -window root "$work/screen.png" 2>/dev/null || true
    echo "--- Cestomer's output:" >&2
    cat "$work/cestomer.log" >&2 || true
    exit 1
}

# colour_at IMAGE X Y -> "R G B"
colour_at() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- | od -An -tu1 | xargs
}

# stop VAR: ends the process whose pid VAR holds.
stop() {
    local pid=${!1}
    [[ -n $pid ]] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    printf -v "$1" ''
}

x11_start_server "${SCREEN_WIDTH}x$SCREEN_HEIGHT"
x11_start_window_manager
x11_qt_environment
cestomer_pid='' panel_pid=''

for panel in "${PANEL_HEIGHTS[@]}"; do
    what="panel of $panel px"
    ((panel)) || what="no panel"
    if ((panel)); then
        # A log of its own: the shell opens it in the background, and the last
        # panel's words must not be read as this one's.
        "$strut_panel" "$panel" >"$work/panel-$panel.log" 2>&1 &
        # shellcheck disable=SC2034 # read by stop and the cleanup
        panel_pid=$!
        # A busy machine may take its time: 30 s at most.
        for ((i = 0; i < 300; ++i)); do
            grep -qs '^panel mapped' "$work/panel-$panel.log" && break
            sleep 0.1
        done
        grep -qs '^panel mapped' "$work/panel-$panel.log" || { cat "$work/panel-$panel.log" >&2; report "$what: the panel did not show"; }
    fi
    # The program starts with the work area already less the panel.
    want_area="0 0 $SCREEN_WIDTH $((SCREEN_HEIGHT - panel))"
    for ((i = 0; i < 300; ++i)); do
        [[ $(x11_work_area) == "$want_area" ]] && break
        sleep 0.1
    done
    read -r area_x area_y area_width area_height <<<"$(x11_work_area)"
    [[ "$area_x $area_y $area_width $area_height" == "$want_area" ]] ||
        report "$what: work area $area_x $area_y $area_width $area_height, not $want_area"

    "$cestomer" >"$work/cestomer.log" 2>&1 &
    # shellcheck disable=SC2034 # read by stop and the cleanup
    cestomer_pid=$!
    x11_find_window "$STORED_WIDTH"
    # Framed once the window manager has published the frame's extents, and
    # fitted when the program has answered them; then it stays put.
    deadline=$((SECONDS + 30)) frame='' settled=0
    while ((SECONDS < deadline && settled < 10)); do
        sleep 0.1
        xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '=' || continue
        now=$(x11_frame_geometry "$window")
        [[ $now == "$frame" ]] && settled=$((settled + 1)) || settled=0
        frame=$now
    done
    ((settled >= 10)) || report "$what: the window did not come to rest framed within 30 s (last frame: $frame)"
    read -r frame_x frame_y frame_width frame_height <<<"$frame"
    read -r left right top bottom <<<"$(xprop -id "$window" -notype _NET_FRAME_EXTENTS |
        sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ',')"
    ((top > 0)) || report "$what: openbox gave the window no title bar (frame extents $left $right $top $bottom)"
    client_width=$((frame_width - left - right)) client_height=$((frame_height - top - bottom))
    echo "$what: work area $area_width x $area_height at $area_x,$area_y;" \
        "frame $frame_width x $frame_height at $frame_x,$frame_y (extents $left $right $top $bottom);" \
        "client $client_width x $client_height"

    ((frame_x >= area_x && frame_y >= area_y && frame_x + frame_width <= area_x + area_width &&
        frame_y + frame_height <= area_y + area_height)) ||
        report "$what: the frame $frame_width x $frame_height at $frame_x,$frame_y leaves the work area"
    # Moved up only as far as needed, its stored width kept, shrunk only as
    # far as the work area's height asks.
    want_height=$((area_height - top - bottom))
    ((want_height > STORED_HEIGHT)) && want_height=$STORED_HEIGHT
    [[ "$frame_x $((frame_y + frame_height)) $client_width $client_height" == \
        "$STORED_LEFT $((area_y + area_height)) $STORED_WIDTH $want_height" ]] ||
        report "$what: expected the frame at x $STORED_LEFT with its bottom at $((area_y + area_height))" \
            "and a client area of $STORED_WIDTH x $want_height"

    # The panel lies along the bottom edge; the status line, the client
    # area's bottom 19 rows, shows above it, neither the panel nor bare screen.
    shot="$work/screen-panel-$panel.png"
    import -window root "$shot"
    if ((panel)); then
        for y in $((SCREEN_HEIGHT - panel)) $((SCREEN_HEIGHT - 1)); do
            [[ $(colour_at "$shot" $((frame_x + 100)) "$y") == "$PANEL_COLOUR" ]] ||
                report "$what: the panel is not at the screen's bottom edge (row $y)"
        done
    fi
    status_colour=$(colour_at "$shot" $((frame_x + left + 3)) $((frame_y + top + client_height - 10)))
    [[ $status_colour != "$PANEL_COLOUR" && $status_colour != "$ROOT_COLOUR" ]] ||
        report "$what: the status line is hidden (colour $status_colour at its place)"

    stop cestomer_pid
    stop panel_pid
done
passed=1
echo "PASS: the framed window fits the work area with no panel and above bottom panels"
