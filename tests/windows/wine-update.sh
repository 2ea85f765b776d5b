#!/usr/bin/env bash
# One whole update of the Windows program under Wine: kelvora-loader-sim on a
# pseudo-terminal, the pseudo-terminal linked as COM3 of the Wine prefix, the
# program in console mode against it, then the exit status, the emulator's
# verdict and the update log's line are checked. A preload library answers the modem-status
# ioctls that a pseudo-terminal refuses (pty-modem.c).
#
# usage: wine-update.sh PROGRAM.exe SIM RELEASE.hex PRELOAD.so [program options] [-- emulator options]
# WINEPREFIX names a prefix made by wine-prefix.sh. EXPECT_STATUS (default 0)
# and EXPECT_VERDICT (default match) say how the update must end; with
# EXPECT_BOXES set, the program must show that many "Communication Error"
# boxes, each with the advice for a lost line.
set -uo pipefail
# shellcheck source=../../tools/sim-line.sh
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 release=$3 preload=$4
shift 4
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
[ $# -gt 0 ] && shift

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

start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$release" "$@" || fail "the emulator did not put its line up"
ln -sfn "$(readlink "$dir/com1")" "$com"

# Standard input is not a console: one attempt, every question answered
# with its safest choice. The time limit only catches a program that hangs.
KELVORA_PTY_MODEM_LOG="$dir/rts.txt" LD_PRELOAD="$preload" WINEDEBUG=-all \
  timeout 150 wine "$program" -console -com3 "-log=$dir/updates.csv" "${options[@]}" </dev/null >"$dir/program.txt" 2>&1
status=$?
[ "$status" -eq 124 ] && fail "the program did not end within 150 s"

finish
expect_status=${EXPECT_STATUS:-0} expect_verdict=${EXPECT_VERDICT:-match}
[ "$status" -eq "$expect_status" ] || fail "exit status $status, expected $expect_status"
grep -q "^verdict: $expect_verdict" "$dir/sim.txt" || fail "the emulator's verdict is not '$expect_verdict'"
if [ -n "${EXPECT_BOXES:-}" ]; then
  boxes=$(grep -c "Communication Error" "$dir/program.txt")
  [ "$boxes" -eq "$EXPECT_BOXES" ] || fail "$boxes error boxes, expected $EXPECT_BOXES"
  lost=$(grep -A1 "Communication Error" "$dir/program.txt" | grep -c "check the cable")
  [ "$lost" -eq "$boxes" ] || fail "an error box without the advice for a lost line"
fi
grep -q "RTS off" "$dir/rts.txt" || fail "RTS never dropped before connecting"
# The log: its header, then one line for the update, with port, exit status
# and message; CR LF as on Linux.
log_line=$(sed -n 2p "$dir/updates.csv" 2>/dev/null)
if [ "$expect_status" -eq 0 ]; then
  [ "$(wc -l <"$dir/updates.csv")" -eq 2 ] && [[ "$log_line" == *,COM3,0,44019,Update\ was\ succesful.,* ]] &&
    [[ "$log_line" == *$'\r' ]] || fail "the update log holds: $(cat "$dir/updates.csv" 2>/dev/null)"
fi
tr -d '\r' <"$dir/program.txt"
echo "ok: exit status $status, $(grep '^verdict:' "$dir/sim.txt")"
echo "log: $log_line"
