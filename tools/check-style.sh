#!/usr/bin/env bash
# clang-format and clang-tidy over the project's own sources.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

[ -f build/default/compile_commands.json ] || cmake --preset default >/dev/null
# The generated image source must exist for the files that include it.
cmake --build --preset default --target kelvora_image >/dev/null
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '^tests/')
if ! output=$(clang-tidy -p build/default --quiet "${units[@]}" 2>&1); then
  printf '%s\n' "$output" | grep -v -E '^[0-9]+ warnings? generated'
  exit 1
fi
echo "style: clean"
