#!/usr/bin/env bash
# Runs KORVEN with every report and table at once under a series of address-space limits, and checks
# what each run left: with status 0 every report equals the run's without a limit (the minute the page
# was written aside); with any other status each report is its previous contents or that whole new
# report, and no temporary is left.
#
#   bench/memory_sweep.sh KORVEN FOLDER LIMIT_KB...
#
# FOLDER holds TELIX.USE and KORVEN.PAY (bench/gen_log makes them: realistic, transfers); its reports
# are replaced. Example: bench/memory_sweep.sh build/korven /dev/shm/ten $(seq 10000 500 40000)
set -uo pipefail
korven=$(realpath "$1")
folder=$2
shift 2
arguments=(/PKORVEN.USE /DKORVEN.TRS --csv=calls.csv --transfers=transfers.csv --html=page.html --json=run.json
  --systems=systems.csv --monthly --yearly --top=3)
reports=(KORVEN.TLC KORVEN.STT KORVEN.USE KORVEN.TRS calls.csv transfers.csv page.html run.json systems.csv)
cd "$folder" || exit 1
undated() { sed 's/ on [0-9-]* [0-9:]* from the usage log / on (the time) from the usage log /' "$1"; }

mkdir -p unlimited
"$korven" "${arguments[@]}" >/dev/null 2>&1 </dev/null || { echo "the run without a limit failed"; exit 1; }
for report in "${reports[@]}"; do undated "$report" >"unlimited/$report"; done

succeeded=0 failed=0 faults=0
for limit in "$@"; do
  for report in "${reports[@]}"; do printf 'the previous %s\r\n' "$report" >"$report"; done
  prlimit --as=$((limit * 1024)) "$korven" "${arguments[@]}" >/dev/null 2>&1 </dev/null
  status=$?
  if [ $status -eq 0 ]; then succeeded=$((succeeded + 1)); else failed=$((failed + 1)); fi
  for report in "${reports[@]}"; do
    if cmp -s <(undated "$report") "unlimited/$report"; then continue; fi
    if [ $status -ne 0 ] && cmp -s "$report" <(printf 'the previous %s\r\n' "$report"); then continue; fi
    echo "limit ${limit} KB, status $status: $report is neither the previous report nor the whole new one"
    faults=$((faults + 1))
  done
  for stray in KORVEN-*.tmp; do
    [ -e "$stray" ] && { echo "limit ${limit} KB: $stray left"; faults=$((faults + 1)); }
  done
done
echo "runs: $succeeded with status 0, $failed with another; faults: $faults"
[ $faults -eq 0 ]
