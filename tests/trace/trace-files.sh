#!/usr/bin/env bash
# -trace=FILE in a folder that others write to, as the program refuses it
# before any port is touched (exit status 10), the file left as it was:
#   a colleague's file, a file of one's own that is no trace, a folder of
#   the path swapped for a link; and a name holding terminal controls,
#   shown as \xHH, never sent raw to the terminal.
# usage: trace-files.sh PROGRAM
set -uo pipefail
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
export XDG_STATE_HOME=$dir/state KELVORA_COM_DIR=$dir/none KELVORA_SHARED_STATE_DIR=
fail() { echo "trace-files: $*"; exit 1; }

# Runs the program with -trace=$1; the exit status in $status, stderr in $dir/err.
run() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" -console -com1 "-trace=$1" </dev/null >/dev/null \
    2>"$dir/err" || status=$?
}
refused() {
  local path=$1 why=$2 keep=$3
  run "$path"
  [ "$status" -eq 10 ] || fail "$path: exit status $status, expected 10"
  grep -q "$why" "$dir/err" || fail "$path: the refusal does not say '$why': $(cat "$dir/err")"
  [ "$(cat "$path" 2>/dev/null)" = "$keep" ] || fail "$path was changed"
}

echo "a colleague's table" >"$dir/notes.csv"
refused "$dir/notes.csv" "not a trace of this program" "a colleague's table"

if [ "$(id -u)" -eq 0 ]; then
  printf '# kelvora-update trace, image X\n' >"$dir/others.txt"
  chown 65534:65534 "$dir/others.txt"
  refused "$dir/others.txt" "belongs to another user" "# kelvora-update trace, image X"
fi

mkdir -p "$dir/victim" "$dir/shared"
echo "keep me" >"$dir/victim/trace.txt"
ln -s "$dir/victim" "$dir/shared/today"
refused "$dir/shared/today/trace.txt" "symbolic link on its path" "keep me"

run "$dir/"$'no\e]0;owned\a\e[2Jfolder'"/trace.txt"
[ "$status" -eq 10 ] || fail "a missing folder: exit status $status, expected 10"
grep -qF 'no\x1b]0;owned\x07\x1b[2Jfolder' "$dir/err" || fail "the name's controls are not shown: $(cat -A "$dir/err")"
! grep -q $'\e' "$dir/err" || fail "an escape character reached the terminal"
echo "trace-files: every refusal as expected"
