#!/usr/bin/env bash
# Installs what is missing, builds kelvora-update with warnings as errors and
# runs the whole test suite: the plain build, then the AddressSanitizer +
# UndefinedBehaviorSanitizer and ThreadSanitizer builds, short libFuzzer runs
# over the parsers of outside input, the Windows build with its tests under
# Wine, and the style checks.
# Usage: tools/test.sh [preset...]   (default: default asan tsan fuzz windows)
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(default asan tsan fuzz windows)

for preset in "${presets[@]}"; do
  echo "== build and test: $preset ($(date +%T))"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" --output-on-failure -j2
done

echo "== style ($(date +%T))"
tools/check-style.sh
