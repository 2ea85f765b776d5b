#!/usr/bin/env bash
# The update log of a whole update against kelvora-loader-sim: a text-family
# release on a line that damages some requests, the device offering a higher
# speed in its version answer. The log's line must carry that answer, the
# speed, the outcome, and the sendings and resendings that the byte trace
# shows. Then the same update with a log that cannot be written: said once,
# and the update's outcome and exit status stay as they were.
#
# usage: update-log.sh PROGRAM SIM RELEASE
set -uo pipefail
. "$(dirname "$0")/../../tools/sim-line.sh"
program=$1 sim=$2 release=$3
version_answer=F3231015  # offers speed digit 3: 38400 bit/s

make_line_dir
own_port_numbers

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$dir/program.txt" 2>/dev/null
  echo "--- emulator output"; cat "$dir/sim.txt" 2>/dev/null
  echo "--- log"; cat "$dir/updates.csv" 2>/dev/null
  exit 1
}

# update LOG [emulator options...]: one update as a script runs it; sets
# status. The station comes from the environment, the operator from the
# command line (the variable is overridden).
update() {
  local log=$1
  shift
  start_sim "$sim" "$dir" "$dir/sim.txt" --expect "$release" --family text --version "$version_answer" "$@" ||
    fail "the emulator did not put its line up"
  KELVORA_COM_DIR="$dir" KELVORA_STATION=line-2 KELVORA_OPERATOR=nobody timeout 120 "$program" -console -com1 \
    "-log=$log" "-trace=$dir/trace.txt" -operator=jdoe </dev/null >"$dir/program.txt" 2>"$dir/stderr.txt"
  status=$?
  [ "$status" -eq 124 ] && fail "the program did not end within 120 s"
  stop_sim
  grep -q '^verdict: match' "$dir/sim.txt" || fail "the emulator's verdict is not 'match'"
}

# The log's value of a column, by the header's name (no field of this line
# holds a comma).
column() {
  awk -F, -v name="$1" '{ sub(/\r$/, "") } NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i } NR == 2 { print $c }' \
    "$dir/updates.csv"
}

update "$dir/updates.csv" --damage 0.05 --seed 3
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
[ "$(wc -l <"$dir/updates.csv")" -eq 2 ] || fail "the log holds other than a header and one line"
head -1 "$dir/updates.csv" | grep -q '^time,duration_s,host,port,exit_status,message,.*,station,operator.$' ||
  fail "the log's header does not keep its first columns and end with station and operator"

# Programming's requests as the trace shows them: records, end of data,
# checksum request and finish, to address AA.
read -r sendings requests < <(sed -n 's/.* TX .*text request "AA\(\.[0-9A-F]*\|:00000001\|:00000033\|:0[0-9A-F]\{5\}21[0-9A-F]\{4\}\)".*/\1/p' \
  "$dir/trace.txt" | awk '{ n++; seen[$0] = 1 } END { print n, length(seen) }')
expected="exit_status=0 message=44019 outcome=Update was succesful. device_answer=$version_answer baud=38400"
expected+=" sendings=$sendings resends=$((sendings - requests)) family=text port=COM1"
actual=""
expected+=" station=line-2 operator=jdoe"
for name in exit_status message outcome device_answer baud sendings resends family port station operator; do
  actual+="${actual:+ }$name=$(column "$name")"
done
[ "$actual" = "$expected" ] || fail "the log says: $actual; expected: $expected"
[ $((sendings - requests)) -gt 0 ] || fail "no request was sent again: the damage rate or the seed no longer damages one"
[ "$(column image_checksum)" = "$(column device_checksum)" ] || fail "the checksums in the log differ"
first_log=$(cat "$dir/updates.csv")

# A folder where the log should be: said once on standard error, no other change.
mkdir "$dir/not-a-file.csv"
update "$dir/not-a-file.csv"
[ "$status" -eq 0 ] || fail "with a log that cannot be written: exit status $status, expected 0"
[ "$(grep -c 'update log .* cannot be written' "$dir/stderr.txt")" -eq 1 ] ||
  fail "the unwritable log was not said exactly once: $(cat "$dir/stderr.txt")"
echo "ok: $(tail -1 <<<"$first_log")"
echo "ok: an unwritable log: exit status 0, said once: $(cat "$dir/stderr.txt")"
