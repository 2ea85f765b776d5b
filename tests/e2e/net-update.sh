#!/usr/bin/env bash
# One whole update over a network port on the loopback: kelvora-loader-sim
# as a serial device server on a free port, its address in the port row
# KELVORA_COM_DIR/com1, the program in console mode against it; then the exit
# status, the emulator's verdict and what each side said are checked.
#
# usage: net-update.sh PROGRAM SIM RELEASE STATUS VERDICT ADDRESS [CHECK...] -- [program options] -- [sim options]
#   ADDRESS  rfc2217 or tcp: the emulator listens; closed: an RFC 2217 port on
#            the loopback that refuses the connection (no emulator); or a whole
#            address for the port row (no emulator), e.g. rfc2217://name.invalid:4001;
#            or a real peer, written independently of this project:
#            ser2net-rfc2217, ser2net-tcp: the emulator on a pseudo-terminal
#              behind ser2net's telnet(rfc2217) or raw tcp accepter, the row
#              rfc2217:// or tcp://; ser2net-tcp-as-rfc2217: the raw accepter
#              given as rfc2217://, a peer that speaks no Telnet;
#            pyserial: python3-serial's RFC 2217 client relays between the
#              emulator's server and a pseudo-terminal, the program's com1.
#            A peer that is not installed skips the run (exit status 77).
#   VERDICT  match or differs (as the emulator says), or none without an emulator
#   CHECK    sim=REGEX   a line of the emulator's output matches
#            out=REGEX   a line of the program's output matches
#            once=REGEX  exactly one line of the program's output matches
#            no=REGEX    no line of the program's output matches
#            peer=REGEX  a line of the python3-serial client's output matches
set -uo pipefail
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 release=$3 want_status=$4 want_verdict=$5 address=$6
shift 6
checks=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do checks+=("$1"); shift; done
[ $# -gt 0 ] && shift
program_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do program_args+=("$1"); shift; done
[ $# -gt 0 ] && shift
sim_args=("$@")

make_line_dir
own_port_numbers
peer_pid=
trap 'stop_peer; [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- port row"; cat "$dir/com1" 2>/dev/null
  echo "--- program output"; grep -v '\.\.\. [0-9]* %$' "$dir/program.txt" 2>/dev/null
  echo "--- emulator output"; cat "$dir/sim.txt" 2>/dev/null
  [ -e "$dir/peer.txt" ] && { echo "--- client output"; cat "$dir/peer.txt"; }
  [ -e "$dir/ser2net.txt" ] && { echo "--- ser2net output"; cat "$dir/ser2net.txt"; }
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

stop_peer() {
  [ -n "${peer_pid:-}" ] || return 0
  kill -TERM "$peer_pid" 2>/dev/null
  wait "$peer_pid" 2>/dev/null
  peer_pid=
}

# A Python with python3-serial: Debian's own first (a Python of its own
# earlier in PATH may lack the package).
pyserial_python() {
  local python
  for python in /usr/bin/python3 python3; do
    if command -v "$python" >/dev/null && "$python" -c 'import serial.rfc2217' 2>/dev/null; then
      echo "$python"
      return 0
    fi
  done
  return 1
}

# A free loopback TCP port, as the system picks one.
free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# True once something listens on 127.0.0.1:PORT, read from the kernel's
# table: a test connection would open the server's serial port.
listening() {
  local hex
  hex=$(printf '%04X' "$1")
  grep -Eq "^ *[0-9]+: 0100007F:$hex 00000000:0000 0A " /proc/net/tcp
}

# ser2net in front of the emulator's pseudo-terminal, the accepter ACCEPTER
# (telnet(rfc2217),tcp or tcp); the row gets SCHEME://127.0.0.1:PORT.
start_ser2net() {
  local accepter=$1 scheme=$2 port _ try
  command -v ser2net >/dev/null || skip "ser2net is not installed (tools/install-deps.sh installs it)"
  python=$(pyserial_python || command -v python3) || skip "no python3 to pick a free port with"
  mkdir "$dir/line"
  start_sim "$sim" "$dir/line" "$dir/sim.txt" --expect "$release" "${sim_args[@]}" || fail "the emulator did not start"
  # A port picked free may be taken before ser2net binds it: pick again.
  for try in 1 2 3; do
    port=$(free_port)
    {
      echo "connection: &device"
      echo "  accepter: $accepter,127.0.0.1,$port"
      echo "  connector: serialdev,$(readlink -f "$dir/line/com1"),9600n81,local"
    } >"$dir/ser2net.yaml"
    ser2net -n -d -c "$dir/ser2net.yaml" >"$dir/ser2net.txt" 2>&1 &
    peer_pid=$!
    for _ in $(seq 100); do
      listening "$port" && break
      kill -0 "$peer_pid" 2>/dev/null || break
      sleep 0.05
    done
    listening "$port" && break
    stop_peer
  done
  [ -n "$peer_pid" ] || fail "ser2net did not listen (try $try)"
  printf '%s://127.0.0.1:%s\n' "$scheme" "$port" >"$dir/com1"
}

# The emulator's server, python3-serial's client relaying to com1.
start_pyserial() {
  local _
  python=$(pyserial_python) || skip "python3-serial is not installed (tools/install-deps.sh installs it)"
  mkdir "$dir/line"
  start_net_sim "$sim" "$dir/line" "$dir/sim.txt" rfc2217 --expect "$release" "${sim_args[@]}" ||
    fail "the emulator did not listen"
  "$python" "$(dirname "$0")/pyserial-client.py" "$(cat "$dir/line/com1")" "$dir/com1" >"$dir/peer.txt" 2>&1 &
  peer_pid=$!
  for _ in $(seq 100); do
    [ -e "$dir/com1" ] && return 0
    kill -0 "$peer_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "the client did not connect"
}

case $address in
  rfc2217 | tcp)
    start_net_sim "$sim" "$dir" "$dir/sim.txt" "$address" --expect "$release" "${sim_args[@]}" ||
      fail "the emulator did not listen"
    ;;
  closed)
    # A port the emulator had: free again once it ended, so it refuses.
    start_net_sim "$sim" "$dir" "$dir/sim.txt" rfc2217 || fail "the emulator did not listen"
    kill -TERM "$sim_pid"; wait "$sim_pid" 2>/dev/null; sim_pid=
    ;;
  ser2net-rfc2217) start_ser2net 'telnet(rfc2217),tcp' rfc2217 ;;
  ser2net-tcp) start_ser2net tcp tcp ;;
  ser2net-tcp-as-rfc2217) start_ser2net tcp rfc2217 ;;
  pyserial) start_pyserial ;;
  *) printf '%s\n' "$address" >"$dir/com1" ;;
esac

KELVORA_COM_DIR="$dir" timeout 120 "$program" -console -com1 "${program_args[@]}" </dev/null >"$dir/program.txt" 2>&1
status=$?
[ "$status" -eq 124 ] && fail "the program did not end within 120 s"
# The peer first: the emulator behind it ends once its line closes.
if [ -n "$peer_pid" ]; then
  stop_peer
  stop_sim 3
else
  stop_sim 0
fi

[ "$status" -eq "$want_status" ] || fail "exit status $status, expected $want_status"
if [ "$want_verdict" != none ]; then
  grep -q "^verdict: $want_verdict" "$dir/sim.txt" || fail "the emulator's verdict is not '$want_verdict'"
fi
for check in "${checks[@]}"; do
  case $check in
    sim=*) grep -Eq -- "${check#sim=}" "$dir/sim.txt" || fail "the emulator never said: ${check#sim=}" ;;
    out=*) grep -Eq -- "${check#out=}" "$dir/program.txt" || fail "the program never said: ${check#out=}" ;;
    no=*) grep -Eq -- "${check#no=}" "$dir/program.txt" && fail "the program said: ${check#no=}" ;;
    peer=*) grep -Eq -- "${check#peer=}" "$dir/peer.txt" || fail "the client never said: ${check#peer=}" ;;
    once=*)
      n=$(grep -Ec -- "${check#once=}" "$dir/program.txt")
      [ "$n" -eq 1 ] || fail "the program said $n times (not once): ${check#once=}"
      ;;
    *) fail "unknown check $check" ;;
  esac
done
echo "ok: exit status $status; $(grep -E '^(verdict|network|rfc2217):' "$dir/sim.txt" 2>/dev/null | tr '\n' ' ')"
