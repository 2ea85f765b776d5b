#!/usr/bin/env bash
# Prints figures of whole updates against kelvora-loader-sim pacing every byte
# at the line's speed, in console mode: the record loop's time against the
# line's own limit, the program's processor time and peak memory; then the
# processor time of a connect prompt with no device. Asserts nothing.
# Usage: tools/bench-update.sh [idle-seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
idle_seconds=${1:-60}
build=build/default
cmake --preset default >/dev/null
cmake --build --preset default --target kelvora-update kelvora-update-text kelvora-loader-sim mkimage \
  bench_update_wire_limit >/dev/null
sim=$build/tools/loader-sim/kelvora-loader-sim
hz=$(getconf CLK_TCK)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/tools/mkimage/mkimage" --write-sample-hex "$dir/release.hex"

stamp() { while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done; }

# label, family, baud, program, program options..., then -- and emulator options
update() {
  local label=$1 family=$2 baud=$3 program=$4
  shift 4
  local args=() sim_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  sim_args=("$@")
  rm -f "$dir/com1"
  "$sim" --com-dir "$dir" --com 1 --pace "${sim_args[@]}" >"$dir/sim.txt" 2>&1 &
  local sim_pid=$!
  for _ in $(seq 100); do [ -e "$dir/com1" ] && break; sleep 0.05; done
  KELVORA_COM_DIR="$dir" /usr/bin/time -f "%e %U %S %M" -o "$dir/time.txt" \
    "$program" -console -com1 "${args[@]}" </dev/null 2>&1 | stamp >"$dir/out.txt" || true
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  local first last
  first=$(grep -m1 'programming  \.\.\. 0 %' "$dir/out.txt" | cut -d' ' -f1)
  last=$(grep -m1 'Update was succesful' "$dir/out.txt" | cut -d' ' -f1)
  if [ -z "$first" ] || [ -z "$last" ]; then
    echo "$label: the update did not succeed"; cat "$dir/out.txt"; return
  fi
  read -r bytes limit < <("$build/tests/bench/bench_update_wire_limit" "$family" "$baud")
  read -r elapsed user sys rss <"$dir/time.txt"
  awk -v l="$label" -v t1="$first" -v t2="$last" -v lim="$limit" -v b="$bytes" -v e="$elapsed" \
      -v u="$user" -v s="$sys" -v m="$rss" 'BEGIN {
    t = t2 - t1
    printf "%-30s record loop %7.2f s, line limit %7.2f s (%d bytes): %5.1f %% of the limit\n", l, t, lim, b, 100 * lim / t
    printf "%-30s processor %6.2f s in %6.2f s (%.2f %%), peak resident memory %d KiB\n", "", u + s, e, 100 * (u + s) / e, m
  }'
}

update "binary release, 9600 baud" binary 9600 "$build/app/kelvora-update" -mega128
update "binary release, 38400 baud" binary 38400 "$build/app/kelvora-update" -lumatra -mega128 -- --lumatra
update "text release, 9600 baud" text 9600 "$build/tests/e2e/kelvora-update-text" -B -- --family text

# The connect prompt with no device: the program must sleep between ticks.
rm -f "$dir/com1"
"$sim" --com-dir "$dir" --com 1 --power-on-ms 100000000 >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$dir/com1" ] && break; sleep 0.05; done
KELVORA_COM_DIR="$dir" "$build/app/kelvora-update" -console -com1 </dev/null >/dev/null 2>&1 &
pid=$!
sleep 5  # past the prompt to connect the device, into the polls
before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep "$idle_seconds"
after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
kill "$pid" "$sim_pid" 2>/dev/null || true
wait 2>/dev/null || true
awk -v t=$((after - before)) -v hz="$hz" -v s="$idle_seconds" \
  'BEGIN { printf "%-30s processor %.3f s in %d s (%.3f %%)\n", "connect prompt, no device", t / hz, s, 100 * t / hz / s }'
