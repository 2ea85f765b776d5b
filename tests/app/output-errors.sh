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
# The program's own options in a wrong form: one line on standard error that
# names the right form, status 11, nothing written, no port looked at (the
# ports directory is not read: a comN there would be numbered and kept).
mkdir "$dir/forms"
for args in "-log $dir/forms/x.csv" "-log" "-trace=" "-log=" "-station" "-ports=all" "--log $dir/forms/x.csv"; do
  status=0
  # shellcheck disable=SC2086 # the words are the arguments
  (cd "$dir/forms" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_STATE_HOME="$dir/forms/state" timeout 20 "$program" \
    -console -com1 $args </dev/null >"$dir/out" 2>"$dir/err") || status=$?
  [ "$status" -eq 11 ] || fail "$args: exit status $status, expected 11"
  [ "$(wc -l <"$dir/err")" -eq 1 ] || fail "$args: not one line on standard error: $(cat "$dir/err")"
  grep -q '^kelvora-update: .*write -[a-z]*\(=FILE\|=NAME\)\{0,1\}\.' "$dir/err" || fail "$args: no right form named: $(cat "$dir/err")"
  [ ! -s "$dir/out" ] || fail "$args: something on standard output: $(cat "$dir/out")"
  [ -z "$(ls -A "$dir/forms")" ] || fail "$args: files were written: $(ls -A "$dir/forms")"
done

# Every form of asking for help shows it and runs nothing.
for option in -help --help -h -? /? /HELP; do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" "$option" </dev/null >"$dir/out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$option: exit status $status, expected 0"
  head -1 "$dir/out" | grep -q '^Usage: kelvora-update \[options\]' || fail "$option: no help: $(head -3 "$dir/out")"
done

# -com12 opens COM1, as always, and says so once on standard error. COM1 is
# a network port nobody listens at: the attempt ends at once.
echo "tcp://127.0.0.1:1" >"$dir/com1"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" -console -com12 </dev/null >"$dir/out" 2>"$dir/err" || status=$?
[ "$status" -eq 5 ] || fail "-com12: exit status $status, expected 5"
[ "$(grep -c '^kelvora-update: -com12 opens COM1' "$dir/err")" -eq 1 ] || fail "-com12 is not said once: $(cat "$dir/err")"
grep -q 'Initializing COM Port 1' "$dir/out" || fail "-com12 did not open COM1: $(cat "$dir/out")"
echo "output-errors: statuses 12 and 11 as expected; wrong forms refused; help in every form; -com12 said"
