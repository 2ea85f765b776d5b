#!/usr/bin/env bash
# The window as a person meets it, on a virtual X display: kelvora-loader-sim
# on a pseudo-terminal, the program's window updating the device, a
# screenshot of the screen, then keys typed from outside the program: Esc
# (swallowed while idle), Tab to Exit and Enter. Checks the exit status and
# the emulator's verdict. Skips (status 77) when Xvfb, xdotool or a
# screenshot tool is missing.
#
# With lost_line, the emulator hangs up after some blocks instead (a pulled
# adapter): the window shows one Communication Error box, then "Programming
# Error (no connection) !", then waits with Next and Exit; Exit ends with the
# lost line's status 13.
#
# usage: window-xvfb.sh PROGRAM SIM RELEASE.hex SCREENSHOT.png [lost_line]
set -uo pipefail
# shellcheck source=../support/virtual-display.sh
. "$(dirname "$0")/../support/virtual-display.sh"
program=$1 sim=$2 release=$3 screenshot=$4 case=${5:-update}
# In the sanitizer build, what the desktop's libraries keep is not reported.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan-desktop.supp"

skip() {
  echo "SKIP: $*"
  exit 77
}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/install-deps.sh installs it)"
done
if command -v import >/dev/null; then
  shoot() { import -window root "$1"; }
elif command -v xwd >/dev/null && command -v convert >/dev/null; then
  shoot() { xwd -root -silent | convert xwd:- "png:$1"; }
else
  skip "neither import nor xwd with convert is installed (tools/install-deps.sh installs imagemagick)"
fi

dir=$(mktemp -d)
# Port numbers of this run alone, never in the machine's shared folder.
export XDG_STATE_HOME="$dir/state" KELVORA_SHARED_STATE_DIR=
xvfb_pid= sim_pid= run_pid=
cleanup() {
  for pid in $run_pid $sim_pid $xvfb_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$dir/program.txt" 2>/dev/null
  echo "--- emulator output"; cat "$dir/sim.txt" 2>/dev/null
  echo "--- Xvfb on :$(cat "$dir/display" 2>/dev/null)"; cat "$dir/xvfb.txt" 2>/dev/null
  exit 1
}
start_xvfb "$dir" || fail "Xvfb did not start: $(cat "$dir/xvfb.txt")"

fault=()
[ "$case" = lost_line ] && fault=(--hang-up-at 12)
"$sim" --com-dir "$dir" --com 1 --expect "$release" "${fault[@]}" >"$dir/sim.txt" 2>&1 &
sim_pid=$!
wait_until 5 test -e "$dir/com1" || fail "the emulator did not put its line up"

KELVORA_COM_DIR="$dir" timeout 120 "$program" -com1 -mega128 </dev/null >"$dir/program.txt" 2>&1 &
run_pid=$!

# Focuses the visible window whose title matches $1 (no window manager
# runs: the input focus is given to the window directly) and types the keys
# after it through XTEST.
keys_to() {
  local name=$1 found
  shift
  found=$(timeout 20 xdotool search --sync --onlyvisible --name "$name" 2>/dev/null | head -n1)
  [ -n "$found" ] || fail "no window '$name' appeared"
  timeout 10 xdotool windowfocus --sync "$found" || fail "cannot focus the window '$name'"
  timeout 10 xdotool key "$@"
}

# Waits for the program's end; fails unless its exit status is $1.
expect_exit() {
  wait_until 20 gone "$run_pid" || fail "the program did not end after Exit"
  wait "$run_pid"
  status=$?
  run_pid=
  [ "$status" -eq 124 ] && fail "the program did not end within 120 s"
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

if [ "$case" = lost_line ]; then
  wait_until 100 gone "$sim_pid" || fail "the emulator did not hang up within 100 s"
  sim_pid=
  grep -q "the line hangs up" "$dir/sim.txt" || fail "the emulator ended without hanging up"
  keys_to '^Communication Error$' Return
  keys_to '^Update$' Return  # "Programming Error (no connection) !"
  sleep 0.5
  [ -z "$(xdotool search --onlyvisible --name '^(Communication Error|Update)$' 2>/dev/null)" ] ||
    fail "a box more than the lost line's two"
  gone "$run_pid" && fail "the program ended on its own after the lost line"
  keys_to '^Update ' Tab Return
  expect_exit 13
  echo "ok: exit status 13 after one Communication Error box and the programming error"
  exit 0
fi

# The window appears and updates the device; the emulator ends by itself
# once the program closed the line it wrote to, and gives its verdict.
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Update ' 2>/dev/null | head -n1)
[ -n "$window" ] || fail "no update window appeared on $DISPLAY"
wait_until 100 gone "$sim_pid" || fail "the update did not finish within 100 s"
wait "$sim_pid"
sim_pid=
grep -q "^verdict: match" "$dir/sim.txt" || fail "the emulator's verdict is not 'match'"
gone "$run_pid" && fail "the program ended on its own after the update"

# The window now waits for the next device.
timeout 10 xdotool windowfocus --sync "$window" || fail "cannot focus the window"
sleep 0.5  # lets the window repaint its final state before the screenshot
mkdir -p "$(dirname "$screenshot")"
timeout 20 bash -c "$(declare -f shoot); shoot '$screenshot'" || fail "the screenshot failed"
timeout 10 xdotool key Escape
sleep 0.5
gone "$run_pid" && fail "Esc ended the idle window (it should be swallowed)"
timeout 10 xdotool key Tab Return
expect_exit 0
echo "ok: exit status 0, $(grep '^verdict:' "$dir/sim.txt"), screenshot $screenshot"
