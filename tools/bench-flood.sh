#!/usr/bin/env bash
# The program's memory under a flood: a device that sends random bytes as
# fast as a pseudo-terminal takes them, and a server on the loopback that
# sends them as fast as the socket takes them (raw TCP, and the same bytes
# given as RFC 2217). The three run side by side for SECONDS (default 60);
# then each program's peak and present memory (VmHWM, VmRSS from /proc) and
# processor time are printed, and the programs are ended with SIGTERM.
#
# usage: tools/bench-flood.sh [SECONDS] [PROGRAM]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
program=${2:-$root/build/default/app/kelvora-update}
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }

dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$dir"' EXIT

# A flooder: "pty LINK" puts a pseudo-terminal behind LINK; "tcp FILE" listens
# on a free loopback port and writes its address to FILE. Either sends random
# bytes until it is killed.
cat >"$dir/flood.py" <<'EOF'
import os, socket, sys, tty
block = os.urandom(65536)
if sys.argv[1] == "pty":
    master, slave = os.openpty()
    tty.setraw(slave)
    os.symlink(os.ttyname(slave), sys.argv[2])
    os.close(slave)
    while True:
        try:
            os.write(master, block)
        except OSError:
            pass  # nobody has the terminal open yet
else:
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(sys.argv[2] + ".tmp", "w") as f:
        f.write("%s://127.0.0.1:%d\n" % (sys.argv[3], server.getsockname()[1]))
    os.rename(sys.argv[2] + ".tmp", sys.argv[2])
    while True:
        conn, _ = server.accept()
        try:
            while True:
                conn.sendall(block)
        except OSError:
            conn.close()
EOF

start() {  # NAME KIND SCHEME
  local name=$1 kind=$2 scheme=${3:-}
  mkdir -p "$dir/$name"
  python3 "$dir/flood.py" "$kind" "$dir/$name/com1" "$scheme" &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$dir/$name/com1" ] && break; sleep 0.05; done
  KELVORA_COM_DIR="$dir/$name" XDG_STATE_HOME="$dir/$name" "$program" -console -com1 </dev/null >"$dir/$name/out.txt" 2>&1 &
  pids+=($!)
  eval "pid_$name=$!"
}

start device pty
start server_tcp tcp tcp
start server_rfc2217 tcp rfc2217
echo "flooding for $seconds s ($(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
sleep "$seconds"
printf '%-16s %10s %10s %10s %s\n' flood VmHWM VmRSS cpu_s "program still running"
for name in device server_tcp server_rfc2217; do
  pid=$(eval echo "\$pid_$name")
  if [ -r "/proc/$pid/status" ]; then
    hwm=$(awk '/^VmHWM/ { print $2 " kB" }' "/proc/$pid/status")
    rss=$(awk '/^VmRSS/ { print $2 " kB" }' "/proc/$pid/status")
    cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / hz }' "/proc/$pid/stat")
    printf '%-16s %10s %10s %10s yes\n' "$name" "$hwm" "$rss" "$cpu"
  else
    printf '%-16s %10s %10s %10s no (ended early: %s)\n' "$name" - - - "$(tail -1 "$dir/$name/out.txt")"
  fi
done
