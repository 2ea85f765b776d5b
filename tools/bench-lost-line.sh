#!/usr/bin/env bash
# Seconds from the loss of the line to the end of the attempt (the program's
# exit, in a script's run), per phase, on a pseudo-terminal and over the
# network: the cases of tests/e2e/lost-line.sh, each run ROUNDS times
# (default 3), with the fastest, the median and the slowest.
#
# usage: tools/bench-lost-line.sh [ROUNDS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
build=$root/build/default
script=$root/tests/e2e/lost-line.sh
sim=$build/tools/loader-sim/kelvora-loader-sim
[ -x "$sim" ] || { echo "build the default preset first" >&2; exit 1; }

echo "load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors; $rounds round(s) per case"
printf '%-14s %-46s %8s %8s %8s\n' case "where the line goes" fastest median slowest
while read -r case program release what; do
  times=()
  for _ in $(seq "$rounds"); do
    t=$(bash "$script" "$build/$program" "$sim" "$release" "$case" 2>/dev/null | sed -n 's/^loss-to-end: \([0-9.]*\) s.*/\1/p')
    [ -n "$t" ] && times+=("$t")
  done
  if [ ${#times[@]} -eq 0 ]; then
    printf '%-14s %-46s %8s\n' "$case" "$what" failed
    continue
  fi
  printf '%s\n' "${times[@]}" | sort -n | awk -v c="$case" -v w="$what" '
    { t[NR] = $1 } END { printf "%-14s %-46s %8.3f %8.3f %8.3f\n", c, w, t[1], t[int((NR + 1) / 2)], t[NR] }'
done <<EOF
connecting app/kelvora-update $build/image/release.hex serial: pty closed during the greeting polls
blocks app/kelvora-update $build/image/release.hex serial: hang-up at block 12
text_end tests/e2e/kelvora-update-text $root/image/samples/kv-text-sample.hex serial: hang-up at the text end record
server_first app/kelvora-update $build/image/release.hex RFC 2217 server killed while polling
server_mid app/kelvora-update $build/image/release.hex RFC 2217 server killed mid-blocks
ser2net_first app/kelvora-update $build/image/release.hex ser2net killed while polling
ser2net_mid app/kelvora-update $build/image/release.hex ser2net killed mid-blocks
EOF
