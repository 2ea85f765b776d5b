#!/usr/bin/env bash
# The Windows program under Wine with a bad line in the user's file of
# network ports (%LOCALAPPDATA%\kelvora\ports): the warning comes once, at
# the start, before the console shows its first text, not in the middle of
# the session when the port opens. COM5 is a good line whose server does not
# listen, so the attempt ends at once; -help then speaks of the Windows
# ports file and of no Linux device.
#
# usage: window-ports-notice.sh PROGRAM.exe
# WINEPREFIX names a prefix made by wine-prefix.sh.
set -uo pipefail
program=$1
dir=$(mktemp -d)
ports="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/kelvora/ports"
trap 'rm -f "$ports"; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*"
  echo "--- output"; tr -d '\r' <"$dir/out.txt" 2>/dev/null
  exit 1
}

mkdir -p "$(dirname "$ports")"
printf 'COM7 nonsense://here\r\nCOM5 tcp://127.0.0.1:1\r\n' >"$ports"
# With the port given, and without discovery (the chooser then cancels in a
# script, and no port is opened at all).
for args in "-com5" "-NRC"; do
  # shellcheck disable=SC2086 # the words are the arguments
  WINEDEBUG=-all timeout 60 wine "$program" -console $args </dev/null >"$dir/out.txt" 2>&1
  status=$?
  [ "$status" -eq 5 ] || fail "$args: exit status $status, expected 5"
  tr -d '\r' <"$dir/out.txt" >"$dir/plain.txt"
  [ "$(grep -c 'COM7' "$dir/plain.txt")" -eq 1 ] || fail "$args: the bad line is not said once"
  notice=$(grep -n 'COM7' "$dir/plain.txt" | cut -d: -f1)
  title=$(grep -n '^Update ' "$dir/plain.txt" | head -1 | cut -d: -f1)
  { [ -n "$title" ] && [ "$notice" -lt "$title" ]; } || fail "$args: the bad line is not said before the console's first text"
done

WINEDEBUG=-all timeout 60 wine "$program" -help </dev/null >"$dir/out.txt" 2>&1 || fail "-help failed"
grep -q 'LOCALAPPDATA%\\kelvora\\ports' "$dir/out.txt" || fail "-help does not name the Windows ports file"
grep -q '/dev/' "$dir/out.txt" && fail "-help names a Linux device"
echo "ok: the bad line said once, at the start; -help speaks of Windows ports"
