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
expect "two files" 2 'one map file at most' a.txt b.txt
expect "Qt's options beside ours" 0 '^Cestomer [0-9]' -platform offscreen -style fusion --version
# Only Qt can complain of a platform plugin that does not exist.
expect "-platform reaches Qt" failure 'platform plugin "nosuch"' -platform nosuch
exit "$failed"
