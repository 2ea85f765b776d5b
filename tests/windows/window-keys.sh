#!/usr/bin/env bash
# Esc while the native window programs a device, under Wine on a virtual X
# display: the emulator paces the line at 9600 bit/s, so programming the
# release would take about a minute; Esc a few seconds into it must abort.
# The program then closes the line (the emulator ends with the flash
# half-written) and waits for the next device instead of ending.
#
# With CASE enter_after_esc, the device never switches on: Esc while the
# window connects aborts, and Enter then acts on Exit, which shows the focus
# (the user clicked the caption), so the program ends instead of starting
# Next.
#
# usage: window-keys.sh PROGRAM.exe SIM RELEASE.hex PRELOAD.so [CASE]
# WINEPREFIX names a prefix made by wine-prefix.sh; needs Xvfb and xdotool.
set -uo pipefail
# shellcheck source=../../tools/sim-line.sh
. "$(dirname "$0")/../../tools/sim-line.sh"
# shellcheck source=../support/virtual-display.sh
. "$(dirname "$0")/../support/virtual-display.sh"
program=$1 sim=$2 release=$3 preload=$4 case=${5:-esc_programming}

make_line_dir
com="$WINEPREFIX/dosdevices/com3"
xvfb_pid=
trap 'rm -f "$com"; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; stop_sim 0;
      [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$dir/program.txt" 2>/dev/null
  echo "--- emulator output"; cat "$dir/sim.txt" 2>/dev/null
  exit 1
}
has_line() { grep -q "$2" "$1" 2>/dev/null; }

start_xvfb "$dir" || fail "Xvfb did not start: $(cat "$dir/xvfb.txt")"

if [ "$case" = enter_after_esc ]; then
  start_sim "$sim" "$dir" "$dir/sim.txt" --power-on-ms 86400000 || fail "the emulator did not put its line up"
else
  start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$release" --pace || fail "the emulator did not put its line up"
fi
ln -sfn "$(readlink "$dir/com1")" "$com"

# Wine draws the window in a desktop of its own (no window manager runs);
# keys typed into that desktop reach the active window.
KELVORA_PTY_MODEM_LOG="$dir/rts.txt" LD_PRELOAD="$preload" WINEDEBUG=-all \
  wine explorer /desktop=kelvora,480x200 "$program" -com3 -mega128 >"$dir/program.txt" 2>&1 &
run_pid=$!
desktop=$(timeout 30 xdotool search --sync --onlyvisible --name 'kelvora' 2>/dev/null | head -n1)
[ -n "$desktop" ] || fail "no Wine desktop appeared on $DISPLAY"

# The user clicks the window's caption while it connects (Exit then has the
# focus); programming disables Exit, and the keys must still reach the window.
timeout 10 xdotool windowfocus --sync "$desktop" || fail "cannot focus the desktop"
wait_until 20 has_line "$dir/rts.txt" "RTS off" || fail "RTS never dropped"
xdotool mousemove --window "$desktop" 240 20 click 1
if [ "$case" = enter_after_esc ]; then
  wait_until 40 has_line "$dir/rts.txt" "RTS on" || fail "RTS never rose"
  sleep 2
  xdotool key Escape
  sleep 2
  gone "$run_pid" && fail "Esc while connecting ended the program"
  xdotool key Return
  wait_until 20 gone "$run_pid" || fail "Enter did not act on Exit, which has the focus (Next started instead?)"
  wait "$run_pid"
  echo "ok: Esc while connecting, then Enter on the focused Exit ended the program"
  exit 0
fi

# RTS rises just before the device is polled; it answers at once, and a few
# seconds later programming is well under way.
wait_until 40 has_line "$dir/rts.txt" "RTS on" || fail "RTS never rose"
sleep 6
gone "$sim_pid" && fail "the emulator ended before Esc"
[ -n "${SHOT_BEFORE_ESC:-}" ] && import -window root -crop 480x200+0+0 +repage "$SHOT_BEFORE_ESC"
xdotool key Escape

# Aborted: the program closes the line, and the emulator ends by itself long
# before the whole release could have been written.
wait_until 20 gone "$sim_pid" || fail "programming went on after Esc"
stop_sim 0
grep -q "^verdict: differs" "$dir/sim.txt" || fail "the device was not left half-written"
gone "$run_pid" && fail "the program ended instead of waiting for the next device"
echo "ok: Esc aborted programming; $(grep '^verdict:' "$dir/sim.txt")"
