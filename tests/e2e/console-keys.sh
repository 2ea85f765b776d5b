#!/usr/bin/env bash
# The console as a person and a script meet it, against kelvora-loader-sim
# whose device never switches on, so the program waits in its connect loop:
#   tty:     a pseudo-terminal (script(1)); Ctrl-C typed there ends the run
#            as Exit would: aborted, exit status 3, the terminal put back
#   tty_background: the same terminal, the program started by a shell script
#            through timeout(1), which puts it in a background process group:
#            it must run (not stop on touching the terminal), say that keys
#            are not read, and end cleanly on SIGTERM
#   sigterm: a script's run ended by SIGTERM: the same clean end
#   pipe:    output through a pipe holds no control characters besides line
#            ends and no repeated countdown lines; SIGHUP ends it cleanly
#
# usage: console-keys.sh PROGRAM SIM CASE
set -uo pipefail
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 case=$3

make_line_dir
own_port_numbers
fail() {
  echo "FAIL ($case): $*"
  echo "--- program output"; cat -A "$dir/out.txt" 2>/dev/null | head -40
  exit 1
}

start_sim "$sim" "$dir" "$dir/sim.txt" --power-on-ms 86400000 || fail "the emulator did not put its line up"
export KELVORA_COM_DIR="$dir"

# Waits until the program's output shows text, at most 20 s.
wait_for() {
  for _ in $(seq 200); do grep -q "$1" "$dir/out.txt" 2>/dev/null && return 0; sleep 0.1; done
  fail "never showed '$1'"
}

case $case in
  tty)
    mkfifo "$dir/keys"
    # script(1) gives the program a terminal; the keys come through the fifo.
    # exec: the program leads the terminal's session, whatever the shell.
    timeout 60 script -qfec "exec '$program' -console -com1" /dev/null <"$dir/keys" >"$dir/out.txt" 2>&1 &
    run_pid=$!
    exec 3>"$dir/keys"
    wait_for "Connecting"
    printf '\003' >&3
    wait "$run_pid"; status=$?
    exec 3>&-
    grep -q "Communication aborted" "$dir/out.txt" || fail "the attempt was not aborted"
    ;;
  tty_background)
    mkfifo "$dir/keys"
    printf '%s\n' 'echo $$ >"$1/shell.pid"' 'timeout 60 "$2" -console -com1' 'exit $?' >"$dir/run.sh"
    timeout 60 script -qfec "sh '$dir/run.sh' '$dir' '$program'" /dev/null <"$dir/keys" >"$dir/out.txt" 2>&1 &
    run_pid=$!
    exec 3>"$dir/keys"
    wait_for "Connecting"
    grep -q "running in the background" "$dir/out.txt" || fail "no word that keys are not read"
    pkill -TERM -P "$(cat "$dir/shell.pid")" -x timeout || fail "no timeout(1) to stop"
    wait "$run_pid"; status=$?
    exec 3>&-
    grep -q "Communication aborted" "$dir/out.txt" || fail "the attempt was not aborted"
    ;;
  sigterm)
    "$program" -console -com1 </dev/null >"$dir/out.txt" 2>&1 &
    run_pid=$!
    wait_for "Connecting"
    kill -TERM "$run_pid"
    wait "$run_pid"; status=$?
    grep -q "Communication aborted" "$dir/out.txt" || fail "the attempt was not aborted"
    ;;
  pipe)
    # Output through a pipe; SIGHUP, as when the shell closes (a background
    # job of a script ignores SIGINT, and an ignored signal stays ignored).
    "$program" -console -com1 </dev/null > >(cat >"$dir/out.txt") 2>&1 &
    run_pid=$!
    wait_for "Connecting"
    sleep 1  # a few countdown steps
    kill -HUP "$run_pid"
    wait "$run_pid"; status=$?
    if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$dir/out.txt"; then fail "control characters in a script's output"; fi
    [ "$(grep -c 'Connecting' "$dir/out.txt")" -eq 1 ] || fail "the countdown repeats its line"
    ;;
esac
[ "$status" -eq 3 ] || fail "exit status $status, expected 3"
# The program closed the line on its way out: the emulator sees the hang-up
# or is told to stop, and nothing else holds the port.
echo "ok ($case)"
