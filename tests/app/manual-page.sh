#!/usr/bin/env bash
# Keeps the manual page honest: every option that -help lists is an entry of
# the page's OPTIONS, and every exit status of the README's table an entry of
# its EXIT STATUS.
# Usage: manual-page.sh PROGRAM PAGE README
set -euo pipefail
program=$1 page=$2 readme=$3

# The tag lines (the line after each .TP) of one section of the page, as
# plain text: font macros and escapes gone, an alternating macro's arguments
# joined as roff joins them, a tag naming several entries split at ", ".
tags() {
  sed -n "/^\.SH \"\{0,1\}$1\"\{0,1\}\$/,/^\.SH /p" "$page" | awk '
    prev == ".TP" {
      line = $0; macro = line; sub(/ .*/, "", macro); sub(/^[^ ]* */, "", line)
      gsub(/\\-/, "-", line); gsub(/\\f[BIRP]/, "", line)
      out = ""; arg = ""; quoted = 0
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "\"") { quoted = !quoted; continue }
        if (c == " " && !quoted) { out = out arg (macro == ".B" ? " " : ""); arg = ""; continue }
        arg = arg c
      }
      out = out arg
      n = split(out, parts, /, /)
      for (j = 1; j <= n; j++) print parts[j]
    }
    { prev = $1 }'
}

# -help lists an option as a line that starts with two blanks and the option;
# "-help, -?, /?" names three.
mapfile -t options < <("$program" -help | sed -n 's/^  \([-/][^ ]*\(, [-/][^ ]*\)*\)  .*/\1/p' | sed 's/, /\n/g')
[ ${#options[@]} -ge 10 ] || { echo "manual-page: -help listed only ${#options[@]} options"; exit 1; }

# The exit statuses of the README: the rows of the table under "### Exit status".
mapfile -t statuses < <(sed -n '/^### Exit status/,/^#/s/^| \([0-9][0-9]*\) |.*/\1/p' "$readme")
[ ${#statuses[@]} -ge 1 ] || { echo "manual-page: no exit status table under \"### Exit status\" in $readme"; exit 1; }

page_options=$(tags OPTIONS)
page_statuses=$(tags "EXIT STATUS")
missing=0
for option in "${options[@]}"; do
  grep -qxF -- "$option" <<<"$page_options" ||
    { echo "manual-page: option $option of -help is not an entry of OPTIONS in $page"; missing=1; }
done
for status in "${statuses[@]}"; do
  grep -qxF -- "$status" <<<"$page_statuses" ||
    { echo "manual-page: exit status $status of the README is not an entry of EXIT STATUS in $page"; missing=1; }
done
[ $missing -eq 1 ] || echo "manual-page: ${#options[@]} options and ${#statuses[@]} exit statuses are in the page"
exit $missing
