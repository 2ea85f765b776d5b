#!/usr/bin/env bash
# What the program prints must arrive, or its status says it did not:
# -help, -version and -ports into a full disk end with status 12; an
# argument that cannot be passed on as given is refused with status 11,
# before anything is done with it.
# Usage: output-errors.sh PROGRAM
set -uo pipefail
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_STATE_HOME=$dir/state KELVORA_COM_DIR=$dir
fail() { echo "output-errors: $*"; exit 1; }

for option in -help -version -ports; do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" "$option" </dev/null >/dev/full 2>"$dir/err" || status=$?
  [ "$status" -eq 12 ] || fail "$option > /dev/full: exit status $status, expected 12"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" "$option" </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$option > /dev/null: exit status $status, expected 0"
done

status=0
(cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" -console '-trace=a "b' </dev/null >"$dir/out" 2>&1) ||
  status=$?
[ "$status" -eq 11 ] || fail "an argument with a blank and a quote: exit status $status, expected 11"
grep -q "holds both a blank and a double quote" "$dir/out" || fail "the refusal does not say why: $(cat "$dir/out")"
[ -z "$(find "$dir" -maxdepth 1 -name 'a*')" ] || fail "a trace file was written all the same"
echo "output-errors: statuses 12 and 11 as expected"
