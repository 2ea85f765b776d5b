#!/usr/bin/env bash
# -version ends at once with status 0 and the release it carries, opening no
# window even where a display is named (a display that does not exist would
# make the program say so on standard error).
# Usage: version-option.sh PROGRAM
set -uo pipefail
program=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

status=0
out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 timeout 20 "$program" -version </dev/null 2>"$err") || status=$?
fail() { echo "version-option: $*"; echo "--- stdout:"; echo "$out"; echo "--- stderr:"; cat "$err"; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
[ ! -s "$err" ] || fail "wrote to standard error"
grep -qE '^release .+: kind 0x[0-9A-F]{4} \(' <<<"$out" || fail "no release line"
echo "version-option: $(head -2 <<<"$out" | tr '\n' ' ')"
