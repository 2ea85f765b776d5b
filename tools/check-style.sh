#!/usr/bin/env bash
# clang-format and clang-tidy over the project's own sources.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${sources[@]}"

[ -f build/default/compile_commands.json ] || cmake --preset default >/dev/null
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '^tests/')
clang-tidy -p build/default --quiet "${units[@]}" 2>&1 | grep -v -E '^[0-9]+ warnings? generated' || true
clang-tidy -p build/default --quiet "${units[@]}" >/dev/null 2>&1
echo "style: clean"
