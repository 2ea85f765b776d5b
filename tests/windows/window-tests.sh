#!/usr/bin/env bash
# Runs the tests of the native window's dialogs under Wine on a virtual X
# display of their own. usage: window-tests.sh TESTS.exe
# WINEPREFIX names a prefix made by wine-prefix.sh; needs Xvfb.
set -uo pipefail
# shellcheck source=../support/virtual-display.sh
# shellcheck source=../support/virtual-display.sh
. "$(dirname "$0")/../support/virtual-display.sh"
tests=$1
dir=$(mktemp -d)
xvfb_pid=
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null;
      rm -rf "$dir"' EXIT
start_xvfb "$dir" || { echo "FAIL: Xvfb did not start: $(cat "$dir/xvfb.txt")"; exit 1; }
WINEDEBUG=-all timeout 90 wine "$tests" --gtest_brief=1 >"$dir/out.txt" 2>&1
status=$?
cat "$dir/out.txt"
exit $status
