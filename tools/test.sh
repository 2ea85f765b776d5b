#!/usr/bin/env bash
# Installs what is missing, builds kelvora-update with warnings as errors and
# runs the whole test suite: the plain build, then the AddressSanitizer +
# UndefinedBehaviorSanitizer build, the ThreadSanitizer build of the suites
# where threads meet, short libFuzzer runs over the parsers of outside input,
# the Windows build with its tests under Wine, and the style checks.
# Each stage's time is printed at its end, and all of them at the end of the
# run. A failed test fails its stage, unless it is one named for a second
# run (the label second_run) and passes that; the stage's line says so.
# Usage: tools/test.sh [preset...]   (default: default asan tsan fuzz windows)
#
# The builds and the style checks keep the processor busy, while a stage's
# tests mostly wait (on pseudo-terminals, emulators, Wine and timers). So a
# stage's tests run in the background, beside the next stage's build: one
# stage's tests at a time and in the order of the stages, each logged to
# build/<preset>/tests.log, which is printed once they end. The builds run
# niced, so that a test gets the processor at once when it needs it. The
# Windows tests, which wait longest, come last, beside the style checks.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan tsan fuzz windows)

run_start=$SECONDS
# m:ss of a number of seconds.
mmss() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

mkdir -p build
# A stage's status of an earlier run would be reported as this run's.
for preset in "${presets[@]}"; do
  rm -f "build/$preset/tests.status" "build/$preset/tests.second"
done
queue=build/.test-queue
rm -f "$queue"
mkfifo "$queue"

# The tests of a stage that may run once more after a failure: those with
# the label second_run, set beside each one's definition with the reason
# (a real-time race that a loaded machine can lose without a fault). Not the
# fixtures they need (-FA), which ctest would list with them.
second_run_tests() {
  ctest --preset "$1" -N -L '^second_run$' -FA '.*' | sed -n 's/^ *Test *#[0-9]*: //p'
}

# A test's name as a regular expression that matches it alone.
exact_name() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g')"; }

# The tests of one stage. A failure fails the stage, unless every test that
# failed is named for a second run and passes it; the names of those that
# passed only then are written to DIR/tests.second, and the output of both
# runs stays in the log.
stage_tests() {
  local preset=$1 dir=$2 failed_list status=0 name named
  failed_list=$dir/Testing/Temporary/LastTestsFailed.log
  rm -f "$failed_list" "$dir/tests.second"
  ctest --preset "$preset" --output-on-failure -j2 >"$dir/tests.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || return 0
  [ -s "$failed_list" ] || return "$status"
  named=$(second_run_tests "$preset")
  while IFS= read -r name; do
    grep -qxF -- "$name" <<<"$named" || return "$status"
  done < <(cut -d: -f2- "$failed_list")
  while IFS= read -r name <&3; do
    echo "== second run of $name" >>"$dir/tests.log"
    ctest --preset "$preset" --output-on-failure -R "$(exact_name "$name")" >>"$dir/tests.log" 2>&1 || return 1
    echo "$name" >>"$dir/tests.second"
  done 3< <(cut -d: -f2- "$failed_list")
}

# The tests of each stage named on the queue, one stage after the other.
# Once a stage's tests failed, the stages after it are not tested.
run_tests() {
  local preset dir start status failed=0
  while read -r preset; do
    dir=build/$preset
    mkdir -p "$dir"
    if [ "$failed" -ne 0 ]; then
      echo "0 skipped" >"$dir/tests.status"
      continue
    fi
    start=$SECONDS
    status=0
    stage_tests "$preset" "$dir" || status=$?
    [ "$status" -eq 0 ] || failed=1
    echo "$((SECONDS - start)) $status" >"$dir/tests.status"
  done
}
run_tests <"$queue" &
tests_pid=$!
exec 8>"$queue"

declare -A build_time
reported=()
summary=()
failed=0
# Prints the logs of the stages whose tests have ended since the last call.
report_tests() {
  local preset took status line name
  for preset in "${presets[@]}"; do
    [ -f "build/$preset/tests.status" ] || continue
    [[ " ${reported[*]} " == *" $preset "* ]] && continue
    reported+=("$preset")
    read -r took status <"build/$preset/tests.status"
    if [ "$status" = skipped ]; then
      summary+=("$preset: build $(mmss "${build_time[$preset]}"), tests not run (an earlier stage failed)")
      continue
    fi
    echo "== tests: $preset"
    cat "build/$preset/tests.log"
    line="$preset: build $(mmss "${build_time[$preset]}"), tests $(mmss "$took")"
    if [ -s "build/$preset/tests.second" ]; then
      while IFS= read -r name; do line+="; passed on its second run: $name"; done <"build/$preset/tests.second"
    fi
    if [ "$status" -ne 0 ]; then
      line+=" (failed)"
      failed=1
    fi
    summary+=("$line")
    echo "== $line"
  done
}

# mkimage and the emulator that the Windows build runs on the build machine
# are taken from the plain build when this run built it.
host_tools=""
for preset in "${presets[@]}"; do
  [ "$preset" = default ] && host_tools=$PWD/build/default
done

for preset in "${presets[@]}"; do
  report_tests
  [ "$failed" -eq 0 ] || break
  echo "== build: $preset ($(date +%T))"
  start=$SECONDS
  options=()
  [ "$preset" = windows ] && options=("-DKELVORA_HOST_TOOLS_DIR=$host_tools")
  if ! cmake --preset "$preset" "${options[@]}" >/dev/null || ! nice -n 10 cmake --build --preset "$preset"; then
    summary+=("$preset: build failed after $(mmss $((SECONDS - start)))")
    failed=1
    break
  fi
  build_time[$preset]=$((SECONDS - start))
  echo "== built: $preset in $(mmss "${build_time[$preset]}"); its tests run beside what follows"
  echo "$preset" >&8
done

style_status=0
if [ "$failed" -eq 0 ]; then
  echo "== style ($(date +%T))"
  start=$SECONDS
  nice -n 10 tools/check-style.sh || style_status=$?
  style_line="style: $(mmss $((SECONDS - start)))"
  [ "$style_status" -eq 0 ] || style_line+=" (failed)"
  echo "== $style_line"
fi

echo "== waiting for the tests ($(date +%T))"
exec 8>&-
wait "$tests_pid"
rm -f "$queue"
report_tests
[ -z "${style_line:-}" ] || summary+=("$style_line")

echo "== stage times (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '   %s\n' "${summary[@]}"
echo "   all: $(mmss $((SECONDS - run_start)))"
[ "$failed" -eq 0 ] && [ "$style_status" -eq 0 ]
