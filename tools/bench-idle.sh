#!/usr/bin/env bash
# Prints how much processor time kelvora-update uses while its window (or
# console) waits for the user: a waiting program must sleep, not spin.
# Usage: tools/bench-idle.sh [seconds]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
program=build/default/app/kelvora-update
[ -x "$program" ] || { cmake --preset default >/dev/null && cmake --build --preset default --target kelvora-update; }
hz=$(getconf CLK_TCK)

measure() {  # label, command...
  local label=$1
  shift
  "$@" >/dev/null 2>&1 &
  local pid=$! target
  sleep 1  # let it start
  # Measure the program itself, not a wrapper around it.
  target=$(pgrep -n -f "^$program" || echo "$pid")
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$target/stat")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$target/stat")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v l="$label" -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-28s %6.3f s of processor time in %d s (%.2f %%)\n", l, t / hz, s, 100 * t / hz / s }'
}

# The console waits for keys only on a terminal: give it one.
measure "console, waiting for a key" script -qfec "$program -console -NRC" /dev/null
measure "window (offscreen), idle" env QT_QPA_PLATFORM=offscreen "$program" -NRC
