# Shared by the scripts that run kelvora-update against kelvora-loader-sim:
# source it, then
#   make_line_dir
#       makes the folder $dir for the line and the logs; on exit the
#       emulator is stopped and the folder removed;
#   own_port_numbers
#       keeps the port numbers of this run in $dir/state alone, never in the
#       user's folder nor the machine's shared one (for the tests);
#   start_sim SIM DIR OUT [emulator options...]
#       puts the emulated device on DIR/com1 (output to OUT) and sets sim_pid;
#       fails when the line is not up within 5 s;
#   start_net_sim SIM DIR OUT SCHEME [emulator options...]
#       the same behind a serial device server on a free loopback port
#       (SCHEME rfc2217 or tcp): DIR/com1 is a file holding its address,
#       written by the emulator once it listens;
#   stop_sim [SECONDS]
#       lets the emulator end by itself (it does once the program closed a
#       line it wrote to), at most SECONDS (default 3; 0 once the program
#       has ended), then tells it to stop; either way it has taken what the
#       program wrote and written its verdict when stop_sim returns.

start_sim() {
  local sim=$1 dir=$2 out=$3
  shift 3
  "$sim" --com-dir "$dir" --com 1 "$@" >"$out" 2>&1 &
  sim_pid=$!
  local _
  for _ in $(seq 100); do [ -e "$dir/com1" ] && return 0; sleep 0.05; done
  return 1
}

start_net_sim() {
  local sim=$1 dir=$2 out=$3 scheme=$4
  shift 4
  "$sim" --listen "$scheme://127.0.0.1:0" --listen-file "$dir/com1" "$@" >"$out" 2>&1 &
  sim_pid=$!
  local _
  for _ in $(seq 100); do [ -s "$dir/com1" ] && return 0; sleep 0.05; done
  return 1
}

stop_sim() {
  local seconds=${1:-3} _
  [ -n "${sim_pid:-}" ] || return 0
  for _ in $(seq $((seconds * 20))); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.05; done
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}

make_line_dir() {
  dir=$(mktemp -d)
  sim_pid=
  trap '[ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT
}

own_port_numbers() {
  export XDG_STATE_HOME="$dir/state" KELVORA_SHARED_STATE_DIR=
}
