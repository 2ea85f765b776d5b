#!/usr/bin/env bash
# One whole update as a script runs it: kelvora-loader-sim on a
# pseudo-terminal, the program in console mode against it, then the exit
# status and the emulator's verdict are checked.
#
# usage: run-update.sh PROGRAM SIM RELEASE STATUS VERDICT LOADER [program options] -- [sim options]
#   RELEASE  the release as Intel HEX, or as a table of records (*.table)
#   STATUS   the exit status the program must end with
#   VERDICT  match: the flash must hold the release; differs: it must not
#   LOADER   left: the device must have left its loader on "Q"; stays: it
#            must still be in it; any: not checked
set -uo pipefail
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 release=$3 want_status=$4 want_verdict=$5 want_loader=$6
shift 6
program_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do program_args+=("$1"); shift; done
[ $# -gt 0 ] && shift
sim_args=("$@")

make_line_dir
own_port_numbers

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$dir/program.txt" 2>/dev/null
  echo "--- emulator output"; cat "$dir/sim.txt" 2>/dev/null
  exit 1
}

expect=--expect
case $release in *.table) expect=--expect-table ;; esac
start_sim "$sim" "$dir" "$dir/sim.txt" "$expect" "$release" "${sim_args[@]}" ||
  fail "the emulator did not put its line up"

# Standard input is not a terminal: one attempt, every question answered
# with its safest choice. The time limit only catches a program that hangs.
KELVORA_COM_DIR="$dir" timeout 120 "$program" -console -com1 "${program_args[@]}" </dev/null >"$dir/program.txt" 2>&1
status=$?
[ "$status" -eq 124 ] && fail "the program did not end within 120 s"

# The program has ended and will not reopen the line: the emulator need not
# sit out its wait for a reopening; told to stop, it still takes the last
# bytes the program wrote (the closing "Q") before its verdict.
stop_sim 0

[ "$status" -eq "$want_status" ] || fail "exit status $status, expected $want_status"
grep -q "^verdict: $want_verdict" "$dir/sim.txt" || fail "the emulator's verdict is not '$want_verdict'"
case $want_loader in
  left) grep -q '^device left its loader' "$dir/sim.txt" || fail "the device did not leave its loader" ;;
  stays) grep -q '^device still in its loader' "$dir/sim.txt" || fail "the device left its loader" ;;
esac
echo "ok: exit status $status, $(grep '^verdict:' "$dir/sim.txt"); $(grep '^device ' "$dir/sim.txt")"
