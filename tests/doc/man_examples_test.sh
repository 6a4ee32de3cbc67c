#!/usr/bin/env bash
# Runs every example of the manual page's EXAMPLES section with the built program, each in a
# scratch folder of its own that holds the example usage log and tariff file.
#
# An example is an .EX/.EE block: its lines that begin with "$ " are commands, run in order by one
# shell; every command must succeed, the output must hold a line "Done" (unless every command only
# checks the tariff file), and every other non-empty line of the block must be a line of what the
# commands printed (both streams).
#
# A block that follows a comment line '.\" sample of NAME' shows the start of the report NAME: its
# lines must be the first lines of that report after a plain run on the example files.
#
# Usage: man_examples_test.sh KORVEN MANPAGE EXAMPLES_DIR
set -euo pipefail

program=$1
page=$2
examples=$3
for needed in "$program" "$page" "$examples/TELIX.USE" "$examples/KORVEN.PAY"; do
  [ -e "$needed" ] || { echo "missing: $needed" >&2; exit 1; }
done
program_dir=$(cd "$(dirname "$program")" && pwd)
program="$program_dir/$(basename "$program")"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korven-man-examples.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The text that a line of an .EX block stands for. Only the escapes this page uses are known;
# any other backslash is an error, so that a new escape cannot slip through unchecked.
unescape() {
  local text=$1
  text=${text//\\e/$'\x01'}
  text=${text//\\-/-}
  text=${text//\\(aq/\'}
  text=${text//\\(dq/\"}
  text=${text//\\&/}
  if [[ $text == *\\* ]]; then
    echo "unknown roff escape in example line: $1" >&2
    exit 1
  fi
  printf '%s' "${text//$'\x01'/\\}"
}

new_folder() {
  local folder
  folder=$(mktemp -d "$scratch/run.XXXXXX")
  cp "$examples/TELIX.USE" "$examples/KORVEN.PAY" "$folder/"
  printf '%s' "$folder"
}

# Splits the page into blocks: blocks/N.cmd (commands), blocks/N.out (shown output),
# blocks/N.sample (the report a sample shows, if any), blocks/N.where (EXAMPLES or sample).
mkdir "$scratch/blocks"
block=0
in_block=0
in_examples=0
pending_sample=""
current_sample=""
line_number=0
while IFS= read -r line || [ -n "$line" ]; do
  line_number=$((line_number + 1))
  case $line in
    .SH\ EXAMPLES*) in_examples=1; continue ;;
    .SH*) in_examples=0; continue ;;
  esac
  if [[ $line =~ ^\.\\\"\ sample\ of\ ([A-Z0-9.]+)$ ]]; then
    pending_sample=${BASH_REMATCH[1]}
    continue
  fi
  if [ "$line" = ".EX" ]; then
    current_sample=$pending_sample
    pending_sample=""
    if [ "$in_examples" -eq 1 ] || [ -n "$current_sample" ]; then
      block=$((block + 1))
      in_block=1
      : >"$scratch/blocks/$block.cmd"
      : >"$scratch/blocks/$block.out"
      printf '%s' "$current_sample" >"$scratch/blocks/$block.sample"
      printf '%s' "line $line_number" >"$scratch/blocks/$block.where"
    fi
    continue
  fi
  if [ "$line" = ".EE" ]; then
    in_block=0
    continue
  fi
  [ "$in_block" -eq 1 ] || continue
  text=$(unescape "$line")
  if [ -z "$current_sample" ] && [[ $text == '$ '* ]]; then
    printf '%s\n' "${text#\$ }" >>"$scratch/blocks/$block.cmd"
  else
    printf '%s\n' "$text" >>"$scratch/blocks/$block.out"
  fi
done <"$page"

examples_run=0
samples_checked=0
for ((i = 1; i <= block; i++)); do
  where="block at $(cat "$scratch/blocks/$i.where") of $page"
  sample=$(cat "$scratch/blocks/$i.sample")
  folder=$(new_folder)
  if [ -n "$sample" ]; then
    # A sample: the report of a plain run begins with exactly the lines shown.
    (cd "$folder" && "$program" </dev/null >/dev/null 2>&1) || true
    if [ ! -f "$folder/$sample" ]; then
      fail "$where: the run made no $sample"
      continue
    fi
    shown_lines=$(wc -l <"$scratch/blocks/$i.out")
    if ! diff <(tr -d '\r' <"$folder/$sample" | head -n "$shown_lines") "$scratch/blocks/$i.out" >"$folder/diff"; then
      fail "$where: the sample of $sample differs from the report:"
      cat "$folder/diff" >&2
    fi
    samples_checked=$((samples_checked + 1))
    continue
  fi
  failures_before=$failures
  if [ ! -s "$scratch/blocks/$i.cmd" ]; then
    fail "$where: an example without a command (a line that begins with \"\$ \")"
    continue
  fi
  if ! grep -q '\bkorven\b' "$scratch/blocks/$i.cmd"; then
    fail "$where: its commands never run korven"
  fi
  status=0
  (cd "$folder" && PATH="$program_dir:$PATH" bash -e "$scratch/blocks/$i.cmd" </dev/null >"$scratch/$i.printed" 2>&1) ||
    status=$?
  tr -d '\r' <"$scratch/$i.printed" >"$scratch/$i.lines"
  if [ "$status" -ne 0 ]; then
    fail "$where: status $status from: $(tr '\n' ';' <"$scratch/blocks/$i.cmd")"
  fi
  # --check-tariffs reads no log and so prints no Done; every other run does.
  if grep -qv -- '--check-tariffs' "$scratch/blocks/$i.cmd" && ! grep -qx 'Done' "$scratch/$i.lines"; then
    fail "$where: no Done from: $(tr '\n' ';' <"$scratch/blocks/$i.cmd")"
  fi
  while IFS= read -r shown; do
    [ -n "$shown" ] || continue
    grep -qxF -- "$shown" "$scratch/$i.lines" || fail "$where: the page shows \"$shown\", the run did not print it"
  done <"$scratch/blocks/$i.out"
  if [ "$failures" -ne "$failures_before" ]; then
    echo "--- what the commands printed:" >&2
    cat "$scratch/$i.lines" >&2
  fi
  examples_run=$((examples_run + 1))
done

if [ "$examples_run" -eq 0 ]; then
  fail "no example found in the EXAMPLES section of $page"
fi
if [ "$samples_checked" -eq 0 ]; then
  fail "no report sample found in $page"
fi
echo "$examples_run examples run, $samples_checked report samples compared"
[ "$failures" -eq 0 ]
