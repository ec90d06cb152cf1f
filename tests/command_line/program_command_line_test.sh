#!/usr/bin/env bash
# The program's command line, without a display: its own options and usage
# errors, and Qt's options handed on to Qt.
#   program_command_line_test.sh PATH/TO/Cestomer
set -uo pipefail
cestomer=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect NAME CODE PATTERN ARG...: exit code CODE ("failure": any but 0), and
# PATTERN (grep -E) in what the program printed on stdout and stderr.
expect() {
  local name=$1 code=$2 pattern=$3
  shift 3
  # The shell's own word on a program ended by a signal goes nowhere.
  { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$cestomer" "$@" >"$work/out" 2>&1; } 2>/dev/null
  local got=$? right
  if [[ $code == failure ]]; then right=$((got != 0)); else right=$((got == code)); fi
  if ((!right)) || ! grep -Eq "$pattern" "$work/out"; then
    echo "FAIL: $name: exit $got (want $code), output:" >&2
    sed 's/^/    /' "$work/out" >&2
    failed=1
  else
    echo "ok: $name"
  fi
}

expect "--help" 0 'Usage: Cestomer .*\[FILE\]' --help
expect "-h" 0 'Usage: Cestomer' -h
expect "--version" 0 '^Cestomer [0-9]+\.[0-9]+' --version
expect "an unknown option" 2 'Unknown option' --bogus
# Not an option of the program's, nor listed in its manual page.
expect "--help-all" 2 'Unknown option' --help-all
expect "two files" 2 'one map file at most' a.txt b.txt
expect "Qt's options beside ours" 0 '^Cestomer [0-9]' -platform offscreen -style fusion --version
# Only Qt can complain of a platform plugin that does not exist.
expect "-platform reaches Qt" failure 'platform plugin "nosuch"' -platform nosuch

# SIGTERM, SIGINT and SIGHUP during a search that would never end: the program
# ends as after a close, with exit code 0, within a second. Started under nohup
# (SIGHUP ignored), it lets the terminal's end pass and ends at SIGTERM.
for ((y = 0; y < 16; ++y)); do
  row=................
  ((y == 0)) && row=S${row:1}
  ((y == 15)) && row=${row:0:15}C
  echo "$row"
done >"$work/open.txt"
# ended_within PID MS: whether PID is gone within MS milliseconds.
ended_within() {
  local pid=$1 i
  for ((i = 0; i < $2 / 20; ++i)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.02
  done
  ! kill -0 "$pid" 2>/dev/null
}
for signal in TERM INT HUP nohup; do
  if [[ $signal == nohup ]]; then
    (trap '' HUP && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
      "$cestomer" "$work/open.txt") >"$work/out" 2>&1 &
  else
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$cestomer" "$work/open.txt" >"$work/out" 2>&1 &
  fi
  pid=$!
  what="SIG$signal"
  [[ $signal == nohup ]] && what="SIGTERM after SIGHUP under nohup"
  sleep 1.5 # the window up and the search under way
  if [[ $signal == nohup ]]; then
    kill -s HUP "$pid"
    if ended_within "$pid" 1000; then
      wait "$pid"
      echo "FAIL: under nohup SIGHUP ended the program (exit $?)" >&2
      failed=1
      continue
    fi
    sent=$(date +%s%N)
    kill -s TERM "$pid"
  else
    sent=$(date +%s%N)
    kill -s "$signal" "$pid"
  fi
  ended_within "$pid" 2000 && ended=1 || ended=0
  took_ms=$((($(date +%s%N) - sent) / 1000000))
  if ((!ended)); then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "FAIL: $what during a search: still running after ${took_ms} ms" >&2
    failed=1
    continue
  fi
  wait "$pid"
  code=$?
  if ((code != 0 || took_ms > 1000)); then
    echo "FAIL: $what during a search: exit $code after ${took_ms} ms (want 0 within 1000)" >&2
    sed 's/^/    /' "$work/out" >&2
    failed=1
  else
    echo "ok: $what during a search ends the program (exit 0, ${took_ms} ms)"
  fi
done
exit "$failed"
