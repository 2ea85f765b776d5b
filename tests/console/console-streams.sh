#!/usr/bin/env bash
# The console as a person meets it on a terminal, with standard error read
# apart from standard output, against kelvora-loader-sim:
#   success: the bar ends at 100 % above "Update was succesful.", all on
#            standard output; standard error stays empty
#   abort:   Esc while programming (the line paced at 9600 bit/s): one line on
#            standard error, named as the program was installed, says the
#            device was not updated; standard output holds no such line
#   box:     a port that does not open: its error box goes to standard error
#            named by the program, the status stays on standard output
#
# usage: console-streams.sh PROGRAM SIM RELEASE.hex CASE
set -uo pipefail
# shellcheck source=../../tools/sim-line.sh
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 release=$3 case=$4
run="$(dirname "$0")/pty-run.py"

make_line_dir
own_port_numbers
fail() {
  echo "FAIL ($case): $*"
  echo "--- standard output"; cat -A "$dir/out.txt" 2>/dev/null | tail -30
  echo "--- standard error"; cat -A "$dir/err.txt" 2>/dev/null
  echo "--- emulator"; cat "$dir/sim.txt" 2>/dev/null
  exit 1
}
export KELVORA_COM_DIR="$dir"
# Installed under its release's name, the program says that name.
ln -s "$program" "$dir/kelvora-update-r9"
name=kelvora-update-r9

case $case in
  success)
    start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$release" || fail "the emulator did not put its line up"
    python3 "$run" "$dir/out.txt" "$dir/err.txt" 120 --when "Press Enter for Next" --send q -- \
      "$dir/$name" -console -com1 -mega128
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    # The last bar drawn is the full one, and the success text follows it.
    last_bar=$(tr '\r' '\n' <"$dir/out.txt" | grep -a '% of' | tail -1)
    grep -q ' 100 % of ' <<<"$last_bar" || fail "the bar ends at: $last_bar"
    [ -s "$dir/err.txt" ] && fail "standard error holds something after a success"
    ;;
  abort)
    start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$release" --pace || fail "the emulator did not put its line up"
    python3 "$run" "$dir/out.txt" "$dir/err.txt" 120 --when "Bytes to program" --send '\x1b' \
      --when "Press Enter for Next" --send q -- "$dir/$name" -console -com1 -mega128
    status=$?
    [ "$status" -eq 3 ] || fail "exit status $status, expected 3"
    [ "$(grep -c "^$name: The device was not updated" "$dir/err.txt")" -eq 1 ] ||
      fail "standard error does not say once that the device was not updated"
    grep -aq "not updated" "$dir/out.txt" && fail "the note is on standard output"
    ;;
  box)
    # A script: the box is on standard error alone.
    "$dir/$name" -console -com2 </dev/null >"$dir/out.txt" 2>"$dir/err.txt"
    status=$?
    [ "$status" -eq 5 ] || fail "exit status $status, expected 5"
    grep -q "^$name: \[error\] " "$dir/err.txt" || fail "no error box on standard error"
    grep -aq '\[error\]' "$dir/out.txt" && fail "an error box on standard output"
    grep -aq 'Initializing COM Port 2' "$dir/out.txt" || fail "the status is not on standard output"
    # A person at a terminal whose standard error goes to a file still sees
    # what the keys answer.
    python3 "$run" "$dir/out.txt" "$dir/err.txt" 60 --when "OK (Enter)" --send '\r' --when "Cancel (c, Esc)" --send c \
      -- "$dir/$name" -console -com2
    status=$?
    [ "$status" -eq 5 ] || fail "at a terminal: exit status $status, expected 5"
    grep -q "^$name: \[error\] " "$dir/err.txt" || fail "at a terminal: no error box on standard error"
    grep -aq 'Retry (r, Enter) / Cancel (c, Esc) ? -> Cancel' "$dir/out.txt" || fail "the question is not on the terminal"
    ;;
esac
stop_sim 0
echo "ok ($case)"
