#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, afresh: below the build
# tree, never in the home directory. usage: wine-prefix.sh DIR
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true
rm -rf "$prefix"
mkdir -p "$prefix"
# wineboot's output goes to a file: through a pipe it can hang.
wineboot -i >"$prefix.log" 2>&1
wineserver -w
