#!/usr/bin/env bash
# The functions that run for every line of the log and every call need few kilobytes of stack: a
# large frame costs the hardened build a stack probe per page on every call, even for a report that
# is off. Reads the stack use that GCC wrote beside each object (-fstack-usage).
#
#   stack_usage_test.sh OBJECT_FOLDER
set -euo pipefail
folder=$1
most=4096   # bytes

mapfile -t usage < <(find "$folder" -name '*.su' -exec cat {} +)
[ ${#usage[@]} -gt 0 ] || { echo "skipped: no stack use written (-fstack-usage) under $folder"; exit 77; }

# Each pattern names functions of the per-call path; each must be found, so that a rename is noticed.
patterns=(
  '_report(report_step, const report_input&)'
  'korven::report_call('
  'korven::recognise_line('
  'korven::finish_call('
  'korven::next_piece('
  'korven::append_session_line('
  'korven::price_call('
  'korven::insert_totals('
  'korven::append_transfer('
  'korven::write_text('
)
failures=0
for pattern in "${patterns[@]}"; do
  found=0
  for line in "${usage[@]}"; do
    [[ $line == *"$pattern"* ]] || continue
    found=$((found + 1))
    bytes=$(printf '%s\n' "$line" | cut -f2)
    if [ "$bytes" -gt "$most" ]; then
      echo "FAIL: $(printf '%s\n' "$line" | cut -f1) needs $bytes bytes of stack, more than $most"
      failures=$((failures + 1))
    fi
  done
  [ $found -gt 0 ] || { echo "FAIL: no function of the per-call path matches '$pattern'"; failures=$((failures + 1)); }
done
[ $failures -eq 0 ] || exit 1
echo "every function of the per-call path needs at most $most bytes of stack"
