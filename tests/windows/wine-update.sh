#!/usr/bin/env bash
# One whole update of the Windows program under Wine: kelvora-loader-sim on a
# pseudo-terminal, the pseudo-terminal linked as COM3 of the Wine prefix, the
# program in console mode against it, then the exit status and the
# emulator's verdict are checked. A preload library answers the modem-status
# ioctls that a pseudo-terminal refuses (pty-modem.c).
#
# usage: wine-update.sh PROGRAM.exe SIM RELEASE.hex PRELOAD.so [program options]
# WINEPREFIX names a prefix made by wine-prefix.sh.
set -uo pipefail
# shellcheck source=../../tools/sim-line.sh
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 release=$3 preload=$4
shift 4

make_line_dir
com="$WINEPREFIX/dosdevices/com3"

finish() {
  rm -f "$com"
  # The prefix's server ends before the pty's master closes, or it floods
  # its output with hang-ups.
  wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
  stop_sim 0  # the program has ended: no reopening to wait for
}

fail() {
  echo "FAIL: $*"
  finish
  echo "--- program output"; cat "$dir/program.txt" 2>/dev/null
  echo "--- emulator output"; cat "$dir/sim.txt" 2>/dev/null
  echo "--- RTS changes"; cat "$dir/rts.txt" 2>/dev/null
  exit 1
}

start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$release" || fail "the emulator did not put its line up"
ln -sfn "$(readlink "$dir/com1")" "$com"

# Standard input is not a console: one attempt, every question answered
# with its safest choice. The time limit only catches a program that hangs.
KELVORA_PTY_MODEM_LOG="$dir/rts.txt" LD_PRELOAD="$preload" WINEDEBUG=-all \
  timeout 150 wine "$program" -console -com3 "$@" </dev/null >"$dir/program.txt" 2>&1
status=$?
[ "$status" -eq 124 ] && fail "the program did not end within 150 s"

finish
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
grep -q "^verdict: match" "$dir/sim.txt" || fail "the emulator's verdict is not 'match'"
grep -q "RTS off" "$dir/rts.txt" || fail "RTS never dropped before connecting"
tr -d '\r' <"$dir/program.txt"
echo "ok: exit status $status, $(grep '^verdict:' "$dir/sim.txt")"
