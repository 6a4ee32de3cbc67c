#!/usr/bin/env bash
# The manual page keeps up with the program: DIAGNOSTICS holds the words of every message that
# src/base/messages.h defines, FILES names every default file name of src/, OPTIONS lists every
# key of the switch table and every long option of the option table in src/run/command_line.cpp
# (the table that --help prints its options from).
#
# Usage: man_contents_test.sh MANPAGE SRC_DIR
set -euo pipefail

page=$1
src=$2
for needed in "$page" "$src/base/messages.h" "$src/run/command_line.cpp"; do
  [ -f "$needed" ] || { echo "missing: $needed" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-man-contents.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

# The page as plain text on very long lines, every run of blanks made one: a message that the
# page breaks across lines can still be found.
groff -t -man -Tascii -P-c -P-b -P-u -P-o -rLL=1000n "$page" 2>/dev/null >"$scratch/page"
section() {
  awk -v name="$1" '/^[A-Z][A-Z ]*$/ { inside = ($0 == name); next } inside' "$scratch/page" |
    tr -s ' \t\n' '   '
}
section DIAGNOSTICS >"$scratch/diagnostics"
section FILES >"$scratch/files"
section OPTIONS >"$scratch/options"
for part in diagnostics files options; do
  [ -s "$scratch/$part" ] || { echo "FAIL: the page has no ${part^^} section" >&2; exit 1; }
done

# Every message: its text between the conversions (%s, %d, %lu), each line of it, blanks made one.
messages=0
while IFS= read -r literal; do
  messages=$((messages + 1))
  text=${literal//\\n/$'\n'}
  pieces=$(printf '%s' "$text" | sed -E 's/%[-+ #0-9.]*(l|ll|z)?[diouxXsc]/\n/g')
  while IFS= read -r piece; do
    piece=$(printf '%s' "$piece" | tr -s ' \t' '  ' | sed -E 's/^ //; s/ $//')
    [[ $piece == *[[:alnum:]]* ]] || continue
    if ! grep -qF -- "$piece" "$scratch/diagnostics"; then
      echo "FAIL: DIAGNOSTICS lacks the message text \"$piece\" (from \"$literal\")" >&2
      failures=$((failures + 1))
    fi
  done <<<"$pieces"
done < <(sed -E ':joined; /=$/ { N; s/=\n +/= /; b joined }' "$src/base/messages.h" |
  sed -nE 's/^inline constexpr char [a-z_]+\[\] = "(.*)";$/\1/p')
if [ "$messages" -lt 10 ]; then
  echo "FAIL: only $messages messages found in $src/base/messages.h; has its layout changed?" >&2
  failures=$((failures + 1))
fi

# Every default file name.
names=0
while IFS= read -r name; do
  names=$((names + 1))
  if ! grep -qF -- "$name" "$scratch/files"; then
    echo "FAIL: FILES does not name the default file $name" >&2
    failures=$((failures + 1))
  fi
done < <(grep -rhoE 'default_[a-z_]*name\[\] = "[^"]+"' "$src" | sed -E 's/.*"(.*)"/\1/' | sort -u)
if [ "$names" -lt 6 ]; then
  echo "FAIL: only $names default file names found in $src" >&2
  failures=$((failures + 1))
fi

# Every key of the switch table, as a word of its own in the OPTIONS table.
keys=0
while IFS= read -r key; do
  keys=$((keys + 1))
  [[ $key == 0x* ]] && key=${key^^} && key=0x${key#0X}
  if ! grep -qE -- "(^| )$(printf '%s' "$key" | sed 's/[$]/[$]/')( |$)" "$scratch/options"; then
    echo "FAIL: OPTIONS does not list the switch key $key" >&2
    failures=$((failures + 1))
  fi
done < <(sed -nE "s/^ *\{('(.)'|(0x[0-9A-Fa-f]+)), &?[a-z_:]+.*/\2\3/p" "$src/run/command_line.cpp")
if [ "$keys" -lt 15 ]; then
  echo "FAIL: only $keys switch keys found in $src/run/command_line.cpp; has its layout changed?" >&2
  failures=$((failures + 1))
fi

# Every long option of the option table, in OPTIONS.
options=0
while IFS= read -r option; do
  options=$((options + 1))
  pattern="(^|[^a-z-])$option([^a-z-]|$)"
  if ! grep -qE -- "$pattern" "$scratch/options"; then
    echo "FAIL: OPTIONS does not list the option $option" >&2
    failures=$((failures + 1))
  fi
done < <(sed -nE 's/^ *\{"(--[a-z-]+)", [a-z_]+, &run_settings::.*/\1/p' "$src/run/command_line.cpp")
if [ "$options" -lt 10 ]; then
  echo "FAIL: only $options long options found in $src/run/command_line.cpp; has its layout changed?" >&2
  failures=$((failures + 1))
fi

echo "$messages messages, $names default names, $keys switch keys and $options long options looked up in the page"
[ "$failures" -eq 0 ]
