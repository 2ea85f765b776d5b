#!/usr/bin/env bash
# Files and lines of code per folder of the tracked tree (C++ sources and
# headers, CMake files and shell scripts), largest folders first, and the
# total. A figure for reviews of the tree's shape: where the code lives.
# Usage: tools/tree-figures.sh [REV]   (default: the working tree)
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-}

list() {
  if [ -n "$rev" ]; then git ls-tree -r --name-only "$rev"; else git ls-files; fi
}
lines_of() {
  if [ -n "$rev" ]; then git show "$rev:$1" | wc -l; else wc -l <"$1"; fi
}

declare -A FILES LINES
while IFS= read -r file; do
  case "$file" in
    *.cpp | *.h | *.sh | CMakeLists.txt | */CMakeLists.txt | *.cmake) ;;
    *) continue ;;
  esac
  [ -n "$rev" ] || [ -f "$file" ] || continue
  folder=$(dirname "$file")
  FILES[$folder]=$((${FILES[$folder]:-0} + 1))
  LINES[$folder]=$((${LINES[$folder]:-0} + $(lines_of "$file")))
done < <(list)

for folder in "${!FILES[@]}"; do
  printf '%7d %4d  %s\n' "${LINES[$folder]}" "${FILES[$folder]}" "$folder"
done | sort -rn | { echo "  lines files  folder"; cat; }
total_files=0
total_lines=0
for folder in "${!FILES[@]}"; do
  total_files=$((total_files + FILES[$folder]))
  total_lines=$((total_lines + LINES[$folder]))
done
printf '%7d %4d  (all)\n' "$total_lines" "$total_files"
