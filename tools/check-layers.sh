#!/usr/bin/env bash
# The include rules of docs/ARCHITECTURE.md: a file includes headers of its
# own folder and of lower layers only, and the headers of an implementation
# behind a seam only where that implementation is put to work (app/, the
# program's start). tests/ may include anything. Prints every breach and
# fails when there is one. tools/check-style.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layers, lowest first. Folders of one layer do not include each other.
declare -A LAYER=(
  [ascii]=0
  [platform/system]=1
  [platform/loop]=2 [platform/files]=2 [platform/serial]=2 [platform/registry]=2
  [image]=2 [protocol]=2 [log]=2
  [platform/net]=3 [res]=3 [tools/mkimage]=3
  [netport]=4
  [ports/machine]=5
  [serial]=6 [ports]=6 [tools/loader-sim]=6
  [session]=7 [trace]=7
  [ui/console]=8 [ui/qt]=8 [ui/win32]=8
  [app]=9
)
# Implementations behind a seam: only app/ and their own folder include them.
IMPLEMENTATIONS=(serial/SerialLink.h ports/machine/LinuxRegistry.h)
# Known breaches that a later change removes (none today).
KNOWN=()

is_known() {
  local entry
  for entry in "${KNOWN[@]}"; do [ "$entry" = "$1 $2" ] && return 0; done
  return 1
}

breaches=0
breach() {
  echo "$1: includes \"$2\": $3"
  breaches=$((breaches + 1))
}

while IFS= read -r file; do
  folder=$(dirname "$file")
  mine=${LAYER[$folder]:-}
  if [ -z "$mine" ]; then
    breach "$file" "-" "its folder $folder has no layer in tools/check-layers.sh; give it one"
    continue
  fi
  while IFS= read -r include; do
    target=$(dirname "$include")
    [ "$target" = . ] || [ "$target" = "$folder" ] && continue
    theirs=${LAYER[$target]:-}
    [ -n "$theirs" ] || continue  # generated files and the build's own
    is_known "$file" "$include" && continue
    if [ "$theirs" -gt "$mine" ]; then
      breach "$file" "$include" "$target/ is in layer $theirs, above the file's own layer $mine ($folder/)"
    elif [ "$theirs" -eq "$mine" ]; then
      breach "$file" "$include" "$target/ is in the file's own layer $mine beside $folder/; move the shared part down a layer"
    elif [ "$folder" != app ] && printf '%s\n' "${IMPLEMENTATIONS[@]}" | grep -qxF "$include"; then
      breach "$file" "$include" "an implementation that only app/ puts to work; include the seam of layer $theirs instead"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/')

if [ "$breaches" -gt 0 ]; then
  echo "layers: $breaches include(s) against the layering (docs/ARCHITECTURE.md)"
  exit 1
fi
echo "layers: clean"
