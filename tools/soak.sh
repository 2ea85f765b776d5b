#!/usr/bin/env bash
# The soak: many seeded whole updates, in console script mode, against
# kelvora-loader-sim on pseudo-terminals, pacing the line and delaying,
# doubling and damaging frames, refusing records and dying. Each run is
# classed by the program's exit status and the emulator's verdict on the
# flash: success with the release in
# flash, a reported failure, a false success (success over a wrong flash) or a
# hang (still running at the time limit, then killed); the connect classes
# also count runs refused as the device's range asks, records into a reserved
# range and a release written beside a range that forbids it. Prints the
# table; the exit status is 1 when a run ended in false success, hung, or
# wrote where the device's range forbids it.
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
  # Connect: a slow device (every answer 0-900 ms late, A) whose reserved
  # range (text) or class (binary) is drawn from the seed (RANGE), or whose
  # version answers differ and come late the first time (ROLLING).
  "slow connect, any range|A RANGE"
  "slow connect, any range, lossy|A RANGE --damage 0.03 --double-connect 0.1"
  "rolling version answers, late|ROLLING"
  # Doubled answers in every phase; a third field 0 runs the program on a
  # line it is not told to be paced (as a network port): a possible copy is
  # then settled by a barrier and a sending again.
  "doubled answers, 30 %|--double 0.3"
  "doubled answers, 30 %, unpaced|--double 0.3|0"
  "doubled answers, lost requests, unpaced|--double 0.1 --damage 0.05|0"
)

# The connect classes' draws from the seed: the answer time, and the range
# or class with whether the release may be written beside it (fits=1).
text_ranges=(0212-12FF 0412-12FF 0312-0331 FC00-FFFF 0300-FFFF FC00-000F 1230-0400)
binary_classes=("1A,20 3C00-FFFF 1" "1B,20 7C00-FFFF 1" "01,1B 3C00-FFFF 1" "1A,30 0200-FFFF 0" "1C,20 0000-FFFF 0")
connect_fits=1
connect_options() {  # word family seed resend-ms
  local h=$((($3 * 2654435761) % 4294967296))
  h=$((((h ^ (h >> 15)) * 2246822519) % 4294967296))
  h=$((h ^ (h >> 13)))
  case $1 in
    A) echo "--answer-ms $((h / 16 % 901))" ;;
    RANGE | ROLLING)
      local range opts=
      if [ "$2" = text ]; then
        range=${text_ranges[$((h % ${#text_ranges[@]}))]}
        [ "$1" = ROLLING ] && range=$([ $(($3 / 2 % 2)) -eq 1 ] && echo 0412-12FF || echo 0212-12FF)
        local lo=$((16#${range%-*})) hi=$((16#${range#*-}))
        # The text release lies at 0x0203-0x038F.
        if [ $lo -le $hi ] && ! { [ $((0x0203)) -le $hi ] && [ $((0x038F)) -ge $lo ]; }; then connect_fits=1; else connect_fits=0; fi
        opts="--range $range --greeting-is-range"
        [ "$1" = ROLLING ] && opts+=" --version-counter --late-first version=$(($4 + 100 + h % 2000)) --answer-ms $((h % 301))"
      else
        read -r class range connect_fits <<<"${binary_classes[$((h % ${#binary_classes[@]}))]}"
        opts="--class $class --range $range"
        [ "$1" = ROLLING ] && opts+=" --late-first class=$(($4 + 100 + h % 2000)) --answer-ms $((h % 301))"
      fi
      echo "$opts" ;;
  esac
}

# The options of a class with R, S and the connect draws filled in.
mix_options() {  # options resend-ms seed family
  local word out=()
  for word in $1; do
    case $word in
      *R) word=$(awk -v f="${word%R}" -v r="$2" 'BEGIN { printf "%d", (f == "" ? 1 : f) * r }') ;;
      S) word=$((2 + $3 % 40)) ;;
      A | RANGE | ROLLING) word=$(connect_options "$word" "$4" "$3" "$2") ;;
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
  read -r -a fault_args <<<"$(mix_options "$options" "$resend_ms" "$seed" "$family")"
  # The draws again, in this shell, for whether the release fits.
  connect_fits=1
  case $options in
    *ROLLING*) connect_options ROLLING "$family" "$seed" "$resend_ms" >/dev/null ;;
    *RANGE*) connect_options RANGE "$family" "$seed" "$resend_ms" >/dev/null ;;
  esac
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
  elif grep -q '^reserved range:' "$dir/sim.txt"; then
    class=into-reserved-range
  elif [ "$connect_fits" -eq 0 ] && [ "$status" -eq 4 ]; then
    class=refused
  elif [ "$connect_fits" -eq 0 ] && { [ "$status" -eq 0 ] || [ "$status" -eq 8 ]; }; then
    class=wrong-range  # written although the device's range is no range or overlaps the release
  elif [ "$status" -eq 0 ] || [ "$status" -eq 8 ]; then
    if grep -q '^verdict: match' "$dir/sim.txt"; then class=success; else class=false-success; fi
  else
    class=failure
  fi
  if [ "$class" = hang ] || [ "$class" = false-success ] || [ "$class" = into-reserved-range ] ||
    [ "$class" = wrong-range ]; then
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
    nc = split("success failure false-success hang refused into-reserved-range wrong-range", cls, " ")
    split("success, correct flash|reported failure|false success|hang|refused as its range asks|" \
          "into a reserved range|written beside no range", head, "|")
    nf = split("binary text", fam, " ")
    for (f = 1; f <= nf; f++) {
      printf "\n%s family, %d runs\n%-38s", fam[f], runs[fam[f]], "faults"
      for (c = 1; c <= nc; c++) printf " | %22s", head[c]
      printf "\n"
      for (key in seen) {
        split(key, k, "|")
        if (k[1] != fam[f]) continue
        printf "%-38s", k[2]
        for (c = 1; c <= nc; c++) printf " | %22d", n[key "|" cls[c]]
        printf "\n"
      }
      printf "%-38s", "all"
      for (c = 1; c <= nc; c++) printf " | %22d", t[fam[f] "|" cls[c]]
      printf "\n  reported failures by exit status:"
      for (key in st) { split(key, k, "|"); if (k[1] == fam[f]) printf " %s: %d", k[2], st[key] }
      printf "\n"
    }
    printf "\n%d runs in %d s\n", NR, secs
  }' "$out/results.txt"
! grep -qE '\|(false-success|hang|into-reserved-range|wrong-range)\|' "$out/results.txt"
