#!/usr/bin/env bash
# The program as a user who is not root meets a port, against
# kelvora-loader-sim whose device never switches on (root ignores exclusive
# opens, so every program here runs as the user nobody; the emulator's
# pseudo-terminal is made accessible to it and its master stays open):
#   next:    open, Esc, Next: the same program opens the port again
#   second:  a second program after the first opens the port
#   held:    a port another program holds is refused, and that program's
#            port is as open to others after our attempt as before it; the
#            log records it as in use (44002)
#   noaccess: a port of the dialout group (mode 0660) for a user outside it
#            says so, names the group and how to join it, and asks its own
#            question, not the one of a port in use; the log says the same
#   dangling: a com1 link whose device is gone is an absent device, never
#            another port that would take COM1 (ttyS0)
#
# usage: nonroot-ports.sh PROGRAM SIM CASE
set -uo pipefail
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 case=$3

# A command prefix, not a function: a background job of a function would be
# a subshell, and its process ID not the program's.
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
# Not root: exclusive opens hold for this user already.
[ "$(id -u)" -eq 0 ] || as_user=(env)

make_line_dir
chmod 755 "$dir"
fail() {
  echo "FAIL ($case): $*"
  echo "--- program output"; cat -A "$dir/out.txt" 2>/dev/null | head -60
  exit 1
}

start_sim "$sim" "$dir" "$dir/sim.txt" --power-on-ms 86400000 || fail "the emulator did not put its line up"
pts=$(readlink "$dir/com1")
[ "$(id -u)" -ne 0 ] || chown 65534:65534 "$pts"
mkdir -p "$dir/state" && chmod 777 "$dir/state"
export KELVORA_COM_DIR="$dir"
own_port_numbers

# Waits until the program's output shows text n times, at most 20 s.
wait_for() {
  local text=$1 n=${2:-1}
  for _ in $(seq 200); do [ "$(grep -c "$text" "$dir/out.txt" 2>/dev/null)" -ge "$n" ] && return 0; sleep 0.1; done
  fail "never showed '$text' $n times"
}
# Another program's plain open of the port, as a terminal program does.
plain_open() { "${as_user[@]}" sh -c 'exec 3<>"$1"' sh "$pts"; }
# One program in a script's manner, ended by SIGTERM once it connects.
run_until_connecting() {
  : >"$dir/out.txt"
  "${as_user[@]}" "$program" -console -com1 </dev/null >"$dir/out.txt" 2>&1 &
  local run_pid=$!
  wait_for "Connecting"
  kill -TERM "$run_pid"
  wait "$run_pid"
}

case $case in
  next)
    mkfifo "$dir/keys"
    chmod 666 "$dir/keys"
    timeout 60 script -qfec "exec ${as_user[*]} '$program' -console -com1" /dev/null <"$dir/keys" >"$dir/out.txt" 2>&1 &
    run_pid=$!
    exec 3>"$dir/keys"
    wait_for "Connecting"
    printf '\033' >&3  # Esc: the attempt ends, the port is closed
    wait_for "Press 'Next'"
    printf '\r' >&3  # Next: the same port again
    wait_for "Connecting" 2
    printf 'q' >&3
    sleep 0.5
    printf 'q' >&3
    exec 3>&-
    wait "$run_pid"
    ! grep -q "in use by another program" "$dir/out.txt" || fail "the port we closed stayed busy"
    ;;
  second)
    run_until_connecting
    run_until_connecting
    ! grep -q "in use by another program" "$dir/out.txt" || fail "the second program found the port busy"
    plain_open || fail "the port stayed closed to others"
    ;;
  held)
    "${as_user[@]}" sh -c 'exec 3<>"$1"; exec sleep 60' sh "$pts" &
    holder=$!
    # The same process all along (each step execs the next): it holds the
    # port once its descriptor 3 leads there. A pause instead of this look
    # let our program open the port first on a loaded machine and wait for
    # a device that never answers.
    holds_port() { [ "$(readlink "/proc/$holder/fd/3" 2>/dev/null)" = "$pts" ]; }
    for _ in $(seq 200); do holds_port && break; sleep 0.05; done
    holds_port || fail "the other program did not open the port within 10 s"
    plain_open || fail "the port could not be shared even before our attempt"
    chmod 777 "$dir"
    "${as_user[@]}" "$program" -console -com1 "-log=$dir/log.csv" </dev/null >"$dir/out.txt" 2>&1
    status=$?
    [ "$status" -eq 5 ] || fail "exit status $status, not 5 for a busy port"
    grep -q "in use by another program" "$dir/out.txt" || fail "the box did not say the port is in use"
    grep -q ',44002,The selected COM Port is in use by another program !,' "$dir/log.csv" ||
      fail "the log does not record 44002: $(cat "$dir/log.csv")"
    plain_open || fail "our refused attempt left the holder's port closed to others"
    kill "$holder"
    wait "$holder" 2>/dev/null
    ;;
  noaccess)
    [ "$(id -u)" -eq 0 ] || { echo "skipped: only root can give the port to the dialout group"; exit 0; }
    chown root:dialout "$pts" && chmod 0660 "$pts"
    chmod 777 "$dir"
    "${as_user[@]}" "$program" -console -com1 "-log=$dir/log.csv" </dev/null >"$dir/out.txt" 2>&1
    status=$?
    [ "$status" -eq 5 ] || fail "exit status $status, not 5 for a port we may not use"
    grep -q "Permission denied" "$dir/out.txt" || fail "the system's reason is missing"
    grep -q 'Only members of the group dialout may use this port' "$dir/out.txt" || fail "the group is not named"
    grep -q 'sudo usermod -aG dialout nobody' "$dir/out.txt" || fail "how to join the group is not said"
    grep -q "may not be used by this user" "$dir/out.txt" || fail "the question is not the permission's"
    ! grep -q "in use by another program" "$dir/out.txt" || fail "a port we may not use was called busy"
    grep -q ',44163,The selected COM Port may not be used by this user !,' "$dir/log.csv" ||
      fail "the log does not record 44163: $(cat "$dir/log.csv")"
    ;;
  dangling)
    ln -sfn "$dir/gone" "$dir/com1"
    "${as_user[@]}" "$program" -console -com1 </dev/null >"$dir/out.txt" 2>&1
    status=$?
    [ "$status" -eq 5 ] || fail "exit status $status, not 5 for an absent device"
    grep -q "No such file or directory" "$dir/out.txt" || fail "the system's reason is missing"
    grep -q "does not exist" "$dir/out.txt" || fail "the question is not the absent device's"
    ! grep -q "in use by another program" "$dir/out.txt" || fail "an absent device was called busy"
    ! grep -q "ttyS0\|Permission denied" "$dir/out.txt" || fail "another port was opened in its place"
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "ok ($case)"
