#!/usr/bin/env bash
# The manual page renders without a single warning: with groff alone (tables left to tbl), with
# groff and tbl, and through man -l as a reader sees it; and it has every section a reader looks for.
#
# Usage: man_render_test.sh MANPAGE
set -euo pipefail

page=$1
[ -f "$page" ] || { echo "missing: $page" >&2; exit 1; }
for tool in groff tbl man; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-man-render.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

silent() {
  local what=$1
  shift
  if ! "$@" >"$scratch/out" 2>&1; then
    echo "FAIL: $what failed:" >&2
    cat "$scratch/out" >&2
    failures=$((failures + 1))
  elif [ -s "$scratch/out" ]; then
    echo "FAIL: $what printed:" >&2
    cat "$scratch/out" >&2
    failures=$((failures + 1))
  fi
}

silent "groff -ww -man -z" groff -ww -man -z "$page"
silent "groff -t -ww -man -z" groff -t -ww -man -z "$page"
silent "groff -t -ww -man -Tutf8 -z" groff -t -ww -man -Tutf8 -z "$page"

# man -l as a user at an 80-column terminal would run it; the warnings go to the error stream.
if ! MANWIDTH=80 man --warnings=w -l "$page" >"$scratch/formatted" 2>"$scratch/warnings" </dev/null; then
  echo "FAIL: man -l failed:" >&2
  cat "$scratch/warnings" >&2
  failures=$((failures + 1))
elif [ -s "$scratch/warnings" ]; then
  echo "FAIL: man -l warned:" >&2
  cat "$scratch/warnings" >&2
  failures=$((failures + 1))
fi
# Bold and underlined text may come as overstrikes (a character, a backspace, a character).
sed -e 's/.\x08//g' "$scratch/formatted" >"$scratch/page"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "TARIFF FILE" "EXIT STATUS" DIAGNOSTICS EXAMPLES; do
  grep -qx "$section" "$scratch/page" || { echo "FAIL: no section $section in the rendered page" >&2; failures=$((failures + 1)); }
done
if ! grep -q '^ *korven - ' "$scratch/page"; then
  echo "FAIL: the NAME line does not read 'korven - ...'" >&2
  failures=$((failures + 1))
fi
# Manual mode's question reads as the program prints it: never broken across two lines.
question='Keep lines [Y/n] ? (Default : yes)'
if ! grep -qF "$question" "$scratch/page" || grep 'Keep lines' "$scratch/page" | grep -qvF "$question"; then
  echo "FAIL: the question \"$question\" is broken across lines at 80 columns:" >&2
  grep -A1 'Keep lines' "$scratch/page" >&2
  failures=$((failures + 1))
fi
# Lines wider than the terminal mean a table or an example that does not fit.
while IFS= read -r line; do
  if [ "$(LC_ALL=C.UTF-8 wc -L <<<"$line")" -gt 80 ]; then
    echo "FAIL: wider than 80 columns: $line" >&2
    failures=$((failures + 1))
  fi
done <"$scratch/page"

[ "$failures" -eq 0 ] && echo "the manual page renders cleanly"
[ "$failures" -eq 0 ]
