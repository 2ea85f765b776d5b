#!/usr/bin/env bash
# The soak: many seeded whole updates, in console script mode, against
# kelvora-loader-sim on pseudo-terminals, pacing the line and delaying,
# doubling and damaging frames. Each run is classed by the program's exit
# status and the emulator's verdict on the flash: success with the release in
# flash, a reported failure, a false success (success over a wrong flash) or a
# hang (still running at the time limit, then killed). Prints the table; the
# exit status is 1 when a run ended in false success or hung.
#
# Usage: tools/soak.sh [runs] [parallel] [limit-seconds]   (default 100 6 300)
# Odd seeds update a small binary-family release, even seeds the text sample.
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/sim-line.sh
build=build/default
sim=$build/tools/loader-sim/kelvora-loader-sim
binary=$build/tools/soak/kelvora-update-soak
text=$build/tests/e2e/kelvora-update-text
binary_hex=tools/soak/kv-binary-small.hex
text_hex=image/samples/kv-text-sample.hex

# Fault mixes, taken in turn: name, lateness and its random part in percent
# of the family's resend interval, rate of doubled answers, rate of damage.
mixes=(
  "late, around the resend interval|90|40|0|0.05"
  "late, well above the resend interval|200|100|0|0.05"
  "late at random, up to 2.5 intervals|0|250|0|0.1"
  "doubled answers, damaged requests|0|0|0.05|0.1"
  "late, doubled and damaged|90|40|0.03|0.1"
)

# One run: prints "family|mix|seed|class|status".
run_one() {
  local seed=$1 limit=$2 out=$3
  local family program hex resend_ms args=() sim_args=()
  if ((seed % 2)); then
    family=binary program=$binary hex=$binary_hex resend_ms=1000
  else
    family=text program=$text hex=$text_hex resend_ms=1500 args=(-B) sim_args=(--family text)
  fi
  local m=$(((seed / 2) % ${#mixes[@]}))
  IFS='|' read -r mix late_pct random_pct double damage <<<"${mixes[$m]}"
  local dir
  dir=$(mktemp -d)
  local sim_pid=
  start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$hex" --expect-match --pace --seed "$seed" "${sim_args[@]}" \
    --late-ms $((resend_ms * late_pct / 100)) --late-random-ms $((resend_ms * random_pct / 100)) \
    --late-writes-only --double "$double" --damage "$damage"
  KELVORA_COM_DIR="$dir" timeout -s KILL "$limit" "$program" -console -com1 "${args[@]}" </dev/null \
    >"$dir/program.txt" 2>&1
  local status=$?
  stop_sim
  local class
  if [ "$status" -eq 137 ]; then
    class=hang
  elif [ "$status" -eq 0 ] || [ "$status" -eq 8 ]; then
    if grep -q '^verdict: match' "$dir/sim.txt"; then class=success; else class=false-success; fi
  else
    class=failure
  fi
  if [ "$class" = hang ] || [ "$class" = false-success ]; then
    cp "$dir/program.txt" "$out/seed-$seed-program.txt"
    cp "$dir/sim.txt" "$out/seed-$seed-sim.txt"
  fi
  rm -rf "$dir"
  echo "$family|$mix|$seed|$class|$status"
}

if [ "${1:-}" = --one ]; then
  run_one "$2" "$3" "$4"
  exit 0
fi

runs=${1:-100} parallel=${2:-6} limit=${3:-300}
cmake --preset default >/dev/null
cmake --build --preset default --target kelvora-update-soak kelvora-update-text kelvora-loader-sim >/dev/null || exit 2
out=$(mktemp -d /tmp/kelvora-soak.XXXXXX)
echo "soak: $runs runs, $parallel at a time, $limit s each at most; logs of bad runs in $out"
started=$(date +%s)
seq 1 "$runs" | xargs -P "$parallel" -I{} bash "$0" --one {} "$limit" "$out" >"$out/results.txt"

awk -F'|' -v secs=$(($(date +%s) - started)) '
  { n[$1 "|" $2 "|" $4]++; t[$1 "|" $4]++; runs[$1]++; seen[$1 "|" $2] = 1
    if ($4 == "failure") st[$1 "|" $5]++ }
  END {
    split("success failure false-success hang", cls, " ")
    split("success, correct flash|reported failure|false success|hang", head, "|")
    nf = split("binary text", fam, " ")
    for (f = 1; f <= nf; f++) {
      printf "\n%s family, %d runs\n%-38s", fam[f], runs[fam[f]], "faults"
      for (c = 1; c <= 4; c++) printf " | %22s", head[c]
      printf "\n"
      for (key in seen) {
        split(key, k, "|")
        if (k[1] != fam[f]) continue
        printf "%-38s", k[2]
        for (c = 1; c <= 4; c++) printf " | %22d", n[key "|" cls[c]]
        printf "\n"
      }
      printf "%-38s", "all"
      for (c = 1; c <= 4; c++) printf " | %22d", t[fam[f] "|" cls[c]]
      printf "\n  reported failures by exit status:"
      for (key in st) { split(key, k, "|"); if (k[1] == fam[f]) printf " %s: %d", k[2], st[key] }
      printf "\n"
    }
    printf "\n%d runs in %d s\n", NR, secs
  }' "$out/results.txt"
! grep -qE '\|(false-success|hang)\|' "$out/results.txt"
