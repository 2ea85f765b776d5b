#!/usr/bin/env bash
# A line that goes away under the running program: the attempt ends at once
# as a lost line (exit status 13), with one Communication Error box, and
# Next opens the port again. Prints the seconds from the loss to the end of
# the attempt ("loss-to-end: N.NN s"), which tools/bench-lost-line.sh
# collects; the test itself only bounds it loosely (the machine is shared).
#
#   connecting    the emulator's pseudo-terminal closes while the program polls
#   blocks        it hangs up after some binary blocks (--hang-up-at)
#   text_end      it hangs up at the text family's end record (--hang-up-at-end)
#   server_first  the emulator as an RFC 2217 server, killed before its first answer
#   server_mid    the same, killed in the middle of the blocks
#   ser2net_first ser2net in front of the emulator's pseudo-terminal, killed
#   ser2net_mid   before the first answer, and in the middle of the blocks
#   replug        on a terminal: the emulator killed while connecting and started
#                 again on the same port (an adapter plugged in again); Next
#                 updates it
#   server_back   the same with the emulator as a server, back on its address
#   still_gone    the server not started again: Next gets the opening's own
#                 box and question; Cancel ends with status 5
#
# usage: lost-line.sh PROGRAM SIM RELEASE_HEX CASE   (the binary release)
#        lost-line.sh PROGRAM SIM TEXT_HEX text_end  (the text release)
set -uo pipefail
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 release=$3 case=$4

make_line_dir
own_port_numbers
ser2net_pid=
trap '[ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null; [ -n "$ser2net_pid" ] && kill "$ser2net_pid" 2>/dev/null; rm -rf "$dir"' EXIT
export KELVORA_COM_DIR="$dir"

fail() {
  echo "FAIL ($case): $*"
  echo "--- program output"; cat -A "$dir/out.txt" 2>/dev/null | tail -40
  echo "--- emulator output"; cat "$dir/sim.txt" 2>/dev/null | tail -20
  exit 1
}

now() { date +%s.%N; }

# Waits until FILE shows text, at most 30 s.
wait_for() {
  local file=$1 text=$2 _
  for _ in $(seq 1500); do grep -q -- "$text" "$file" 2>/dev/null && return 0; sleep 0.02; done
  fail "$file never showed '$text'"
}

# A free TCP port on the loopback.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# ser2net in front of the emulator's pseudo-terminal: COM1 becomes its
# RFC 2217 port, the emulator's line is COM2 (which only ser2net opens).
start_ser2net() {
  "$sim" --com-dir "$dir" --com 2 --expect "$release" "$@" >"$dir/sim.txt" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$dir/com2" ] && break; sleep 0.05; done
  local pty port
  pty=$(readlink -f "$dir/com2") port=$(free_port)
  cat >"$dir/ser2net.yaml" <<EOF
connection: &lostline
  accepter: telnet(rfc2217),tcp,127.0.0.1,$port
  connector: serialdev,$pty,9600n81,local
EOF
  ser2net -n -d -c "$dir/ser2net.yaml" >"$dir/ser2net.txt" 2>&1 &
  ser2net_pid=$!
  for _ in $(seq 100); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),0.2).close()" 2>/dev/null && break
    sleep 0.05
  done
  echo "rfc2217://127.0.0.1:$port" >"$dir/com1"
}

# Runs the program as a script does, in the background, into out.txt.
run_scripted() {
  timeout 120 "$program" -console -com1 "$@" </dev/null >"$dir/out.txt" 2>&1 &
  run_pid=$!
}

# The attempt ended: exit status 13, one lost-line box, the seconds since $lost_at.
expect_lost() {
  wait "$run_pid"; status=$?
  local end; end=$(now)
  [ "$status" -eq 124 ] && fail "the program did not end within 120 s"
  [ "$status" -eq 13 ] || fail "exit status $status, expected 13 (a lost line)"
  [ "$(grep -c 'Communication Error' "$dir/out.txt")" -eq 1 ] || fail "not one Communication Error box"
  grep -q "$1" "$dir/out.txt" || fail "the box does not say '$1'"
  local secs; secs=$(awk -v a="$lost_at" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  echo "loss-to-end: $secs s ($case)"
  # Loose: the loss is told within a second; a slow machine gets more.
  awk -v s="$secs" 'BEGIN { exit !(s < 5) }' || fail "the attempt took $secs s to end after the loss"
}

kill_now() {
  kill -KILL "$1" 2>/dev/null
  lost_at=$(now)
  wait "$1" 2>/dev/null
}

case $case in
  connecting)
    start_sim "$sim" "$dir" "$dir/sim.txt" --power-on-ms 86400000 || fail "no emulator line"
    run_scripted "-log=$dir/log.csv"
    wait_for "$dir/out.txt" "Connecting"
    kill_now "$sim_pid"; sim_pid=
    expect_lost "no longer connected"
    grep -q "No connection" "$dir/out.txt" || fail "no 'No connection' status"
    # The update log's line: exit status 13, the lost line's message and text.
    grep -q ',13,44131,The line to the device was lost' "$dir/log.csv" || fail "the log does not say the line was lost: $(tail -1 "$dir/log.csv")"
    ;;
  blocks | text_end)
    fault=(--hang-up-at 12)
    program_args=(-mega128)
    [ "$case" = text_end ] && fault=(--family text --hang-up-at-end) program_args=(-B)
    start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$release" "${fault[@]}" || fail "no emulator line"
    run_scripted "${program_args[@]}"
    # The emulator ends as it hangs up: its end is the moment of the loss.
    wait "$sim_pid"
    lost_at=$(now)
    sim_pid=
    grep -q "the line hangs up" "$dir/sim.txt" || fail "the emulator ended without hanging up"
    expect_lost "no longer connected"
    grep -q "Programming Error (no connection) !" "$dir/out.txt" || fail "no 'no connection' box"
    ;;
  server_first | server_mid)
    power=()
    [ "$case" = server_first ] && power=(--power-on-ms 86400000) || power=(--pace)
    start_net_sim "$sim" "$dir" "$dir/sim.txt" rfc2217 --expect "$release" "${power[@]}" || fail "no server"
    run_scripted -mega128
    if [ "$case" = server_first ]; then wait_for "$dir/out.txt" "Connecting"; else wait_for "$dir/out.txt" "programming .* [1-9]0 %"; fi
    kill_now "$sim_pid"; sim_pid=
    expect_lost "server is switched on"
    ;;
  ser2net_first | ser2net_mid)
    power=()
    [ "$case" = ser2net_first ] && power=(--power-on-ms 86400000) || power=(--pace)
    start_ser2net "${power[@]}"
    run_scripted -mega128
    if [ "$case" = ser2net_first ]; then wait_for "$dir/out.txt" "Connecting"; else wait_for "$dir/out.txt" "programming .* [1-9]0 %"; fi
    kill_now "$ser2net_pid"; ser2net_pid=
    expect_lost "server is switched on"
    ;;
  replug | server_back | still_gone)
    # On a terminal, the loss while connecting; then the device comes back
    # on the same port (replug: the emulator's pseudo-terminal behind the
    # same link; server_back: the server on the same address) or stays gone.
    if [ "$case" = replug ]; then
      start_sim "$sim" "$dir" "$dir/sim.txt" --power-on-ms 86400000 || fail "no emulator line"
    else
      port=$(free_port)
      "$sim" --listen "rfc2217://127.0.0.1:$port" --power-on-ms 86400000 >"$dir/sim.txt" 2>&1 &
      sim_pid=$!
      echo "rfc2217://127.0.0.1:$port" >"$dir/com1"
      wait_for "$dir/sim.txt" "listening"
    fi
    mkfifo "$dir/keys"
    timeout 120 script -qfec "exec '$program' -console -com1 -mega128" /dev/null <"$dir/keys" >"$dir/out.txt" 2>&1 &
    run_pid=$!
    exec 3>"$dir/keys"
    wait_for "$dir/out.txt" "Connecting"
    kill_now "$sim_pid"; sim_pid=
    # The device node goes with the adapter (its pseudo-terminal's number
    # may soon be another program's).
    [ "$case" = replug ] && ln -sfn "$dir/unplugged" "$dir/com1"
    wait_for "$dir/out.txt" "OK (Enter)"
    printf '\r' >&3
    wait_for "$dir/out.txt" "No connection"
    case $case in
      replug) start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$release" || fail "no emulator line the second time" ;;
      server_back)
        "$sim" --listen "rfc2217://127.0.0.1:$port" --expect "$release" >"$dir/sim.txt" 2>&1 &
        sim_pid=$!
        wait_for "$dir/sim.txt" "listening"
        ;;
    esac
    printf '\r' >&3  # Next
    if [ "$case" != still_gone ]; then
      wait_for "$dir/out.txt" "Update was succesful"
      # Exit is a key once the attempt has ended and Next is offered again.
      for _ in $(seq 500); do [ "$(grep -c "Press Enter for Next" "$dir/out.txt")" -ge 2 ] && break; sleep 0.02; done
      printf 'q' >&3
      wait "$run_pid"; status=$?
      exec 3>&-
      [ "$status" -eq 0 ] || fail "exit status $status after the device came back, expected 0"
      stop_sim 3
      grep -q "^verdict: match" "$dir/sim.txt" || fail "the flash does not hold the release"
    else
      wait_for "$dir/out.txt" "Error 11 (COM1)"
      wait_for "$dir/out.txt" "server cannot be reached"
      printf '\r' >&3
      wait_for "$dir/out.txt" "Retry (r, Enter) / Cancel"
      grep -q "network port could not be opened" "$dir/out.txt" || fail "not the opening's own question"
      printf 'c' >&3
      wait "$run_pid"; status=$?
      exec 3>&-
      [ "$status" -eq 5 ] || fail "exit status $status, expected 5 (no port)"
    fi
    echo "ok ($case)"
    ;;
  *) fail "unknown case" ;;
esac
