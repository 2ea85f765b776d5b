#!/usr/bin/env bash
# The soak: many seeded whole updates, in console script mode, against
# kelvora-loader-sim on pseudo-terminals, pacing the line and delaying,
# doubling and damaging frames, refusing records and dying. Each run is
# classed by the program's exit status and the emulator's verdict on the
# flash: success with the release in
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

# Fault classes, taken in turn: name, then emulator options in which R stands
# for the family's resend interval in ms (and, for some, whether the line is
# paced). The emulator paces its bytes and the
# program is told so (KELVORA_LINE_PACED=1), so that an answer too early to
# be true is evidence.
mixes=(
  "loss and noise, 0.2 % of bytes|--lose-in 0.001 --flip-in 0.001 --lose-out 0.001 --flip-out 0.001"
  "lost requests, 5 %|--damage 0.05"
  "late answers, up to 2 intervals|--late-random-ms 2R --late-share 0.1 --late-writes-only"
  "every answer late, 0.9-1.3 intervals|--late-ms 0.9R --late-random-ms 0.4R --late-writes-only"
  "refusals, 2 %|--refuse 0.02"
  "doubled answers, 5 %|--double 0.05"
  "a dying device|--silent-from S"
  "late, doubled and lossy|--late-ms 0.9R --late-random-ms 0.4R --late-writes-only --double 0.03 --damage 0.05"
  "in-order device|--late-random-ms 2.5R --double 0.002 --damage 0.05 --lose-in 0.001 --flip-in 0.001 --lose-out 0.001 --flip-out 0.001"
  # Doubled answers in every phase; a third field 0 runs the program on a
  # line it is not told to be paced (as a network port): a possible copy is
  # then settled by a barrier and a sending again.
  "doubled answers, 30 %|--double 0.3"
  "doubled answers, 30 %, unpaced|--double 0.3|0"
  "doubled answers, lost requests, unpaced|--double 0.1 --damage 0.05|0"
)

# The options of a class with R and S filled in.
mix_options() {  # options resend-ms seed
  local word out=()
  for word in $1; do
    case $word in
      *R) word=$(awk -v f="${word%R}" -v r="$2" 'BEGIN { printf "%d", (f == "" ? 1 : f) * r }') ;;
      S) word=$((2 + $3 % 40)) ;;
    esac
    out+=("$word")
  done
  echo "${out[@]}"
}

# One run: prints "family|mix|seed|class|status".
run_one() {
  local seed=$1 limit=$2 out=$3
  local family program hex resend_ms args=() sim_args=() fault_args=()
  if ((seed % 2)); then
    family=binary program=$binary hex=$binary_hex resend_ms=1000
  else
    family=text program=$text hex=$text_hex resend_ms=1500 args=(-B) sim_args=(--family text)
  fi
  local m=$(((seed / 2) % ${#mixes[@]}))
  local mix options paced
  IFS='|' read -r mix options paced <<<"${mixes[$m]}"
  read -r -a fault_args <<<"$(mix_options "$options" "$resend_ms" "$seed")"
  local dir
  dir=$(mktemp -d)
  local sim_pid=
  start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$hex" --expect-match --pace --seed "$seed" "${sim_args[@]}" \
    "${fault_args[@]}"
  KELVORA_COM_DIR="$dir" KELVORA_LINE_PACED=${paced:-1} timeout -s KILL "$limit" "$program" -console -com1 "${args[@]}" </dev/null \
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
