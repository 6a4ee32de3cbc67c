#!/usr/bin/env bash
# Timing runs for KORVEN on large synthetic usage logs.
#
#   bench/run.sh [BUILD_DIR] [SIZE_MB]
#
# BUILD_DIR  the CMake build directory holding the korven binary
#            (default: build/ of this repository)
# SIZE_MB    size of the realistic log in MiB (default 1024)
#
# First it generates a realistic log of SIZE_MB and times, best of 3 wall-clock
# runs each on the same file: `wc -l`, `cat` into a copy, korven with no
# arguments, korven with the log split on (/P, given as /PKORVEN.USE: the
# same files as a bare /P, without the two messages of its empty-path
# fallback), each export beside the default reports and every report at once;
# then korven on a log a tenth the size. It prints the seconds and korven's
# peak resident memory, and in one table the ratios: cat and korven against
# wc, the split against cat, each export and every report against the
# default run, and the whole log against its tenth; it checks the reports
# against the counts that gen_log gives.
#
# Then it times korven (no arguments) on the awkward shapes, each at two sizes:
#   noclose    one session holding the whole log  (SIZE_MB/8 and SIZE_MB/4)
#   transfers  one call holding every transfer    (SIZE_MB/8 and SIZE_MB/4)
#   ascending  every call to a new system, names ascending (ASC_SMALL_MB and
#              ASC_LARGE_MB, default 16 and 32)
# and prints the time, the peak memory and the large/small ratios: about 2 when
# the cost grows in step with the log, about 4 when it grows with its square.
#
# Last it times korven --check-tariffs on a generated tariff file of TARIFF_ROWS
# lines and checks its warnings and its prefixes with unpriced minutes against
# the counts that gen_log gives.
#
# Environment:
#   RUNS          runs per measurement on the realistic log (default 3, best is kept)
#   ADV_RUNS      runs per measurement on the awkward shapes (default 1)
#   ADV_TIMEOUT   seconds after which a run on an awkward shape is stopped (default 600)
#   ASC_SMALL_MB, ASC_LARGE_MB   sizes of the ascending logs (default 16, 32)
#   TARIFF_ROWS   lines of the tariff file for --check-tariffs (default 1000000)
#   TMPDIR        where the scratch directory is made (default /dev/shm where it
#                 exists, a memory file system, so that the speed of writing back
#                 to a disk does not decide the figures; else /tmp)

set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(cd "$script_dir/.." && pwd)

build_dir=${1:-$repo_dir/build}
size_mb=${2:-1024}
runs=${RUNS:-3}
adv_runs=${ADV_RUNS:-1}
adv_timeout=${ADV_TIMEOUT:-600}
asc_small=${ASC_SMALL_MB:-16}
asc_large=${ASC_LARGE_MB:-32}
tariff_rows=${TARIFF_ROWS:-1000000}

die() { printf 'run.sh: %s\n' "$*" >&2; exit 1; }

is_count() { [[ $1 =~ ^[1-9][0-9]*$ ]]; }
is_count "$size_mb" || die "SIZE_MB must be a positive whole number, not '$size_mb'"
is_count "$runs" || die "RUNS must be a positive whole number"
is_count "$adv_runs" || die "ADV_RUNS must be a positive whole number"
is_count "$adv_timeout" || die "ADV_TIMEOUT must be a positive whole number"
{ is_count "$asc_small" && is_count "$asc_large"; } || die "ASC_SMALL_MB and ASC_LARGE_MB must be positive whole numbers"
is_count "$tariff_rows" || die "TARIFF_ROWS must be a positive whole number"

[[ -d $build_dir ]] || die "no build directory '$build_dir'; build first: cmake -S $repo_dir -B $build_dir && cmake --build $build_dir"
build_dir=$(cd "$build_dir" && pwd)
korven=$build_dir/korven
[[ -x $korven ]] || die "no korven binary at $korven; build first: cmake --build $build_dir"

have_time=1
if [[ ! -x /usr/bin/time ]]; then
    have_time=0
    printf 'note: /usr/bin/time is missing, so peak memory is not measured (apt-get install time)\n\n'
fi
have_timeout=1
command -v timeout >/dev/null 2>&1 || have_timeout=0

# ---------------------------------------------------------------- gen_log

gen_src=$script_dir/gen_log.cpp
gen_bin=$build_dir/bench/gen_log
if [[ ! -x $gen_bin || $gen_src -nt $gen_bin ]]; then
    mkdir -p "$build_dir/bench"
    printf 'building %s\n' "$gen_bin"
    c++ -std=c++20 -O2 -o "$gen_bin" "$gen_src"
fi

default_tmp=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && default_tmp=/dev/shm
scratch=$(mktemp -d "${TMPDIR:-$default_tmp}/korven-bench.XXXXXX")
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

need_kb=$(( size_mb * 1024 * 5 / 2 ))   # log with its copy, later the log with its split
free_kb=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
if (( free_kb < need_kb )); then
    printf 'warning: %s has %d MiB free; this run may need about %d MiB\n\n' \
        "$scratch" $(( free_kb / 1024 )) $(( need_kb / 1024 ))
fi

# ---------------------------------------------------------------- measuring

now() { date +%s.%N; }

# Results of the last `measure`.
best_s=""      # best wall-clock seconds
peak_kb=""     # largest maximum resident set size over the runs, in KiB ("" if unknown)
timed_out=0

# measure RUNS TIMEOUT_S STDOUT_FILE CMD...   (runs in the current directory)
# TIMEOUT_S 0 means no limit. A command that fails (other than by the limit)
# stops the script with its error output.
measure() {
    local n=$1 limit=$2 out=$3
    shift 3
    local i t0 t1 dt rc kb
    local -a prefix=()
    best_s="" peak_kb="" timed_out=0
    (( have_time )) && prefix+=(/usr/bin/time -v -o "$scratch/time.txt")
    (( limit > 0 && have_timeout )) && prefix+=(timeout "$limit")
    for (( i = 0; i < n; i++ )); do
        rc=0
        t0=$(now)
        "${prefix[@]}" "$@" >"$out" 2>"$scratch/stderr.txt" || rc=$?
        t1=$(now)
        if (( have_time )); then
            kb=$(awk -F': *' '/Maximum resident set size/ { print $2 }' "$scratch/time.txt")
            if [[ -n $kb ]] && { [[ -z $peak_kb ]] || (( kb > peak_kb )); }; then
                peak_kb=$kb
            fi
        fi
        if (( limit > 0 && have_timeout && rc == 124 )); then
            timed_out=1     # peak_kb then holds the memory reached until the stop
            best_s=$limit
            return 0
        fi
        if (( rc != 0 )); then
            printf '\nrun.sh: "%s" ended with status %d; its error output:\n' "$*" "$rc" >&2
            tail -n 20 "$scratch/stderr.txt" >&2
            exit 1
        fi
        dt=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
        if [[ -z $best_s ]] || awk -v a="$dt" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then
            best_s=$dt
        fi
    done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mem_text() { if [[ -n $1 ]]; then awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; else printf 'n/a'; fi; }
lines_of() { if [[ -f $1 ]]; then wc -l <"$1" | tr -d ' '; else printf 'missing'; fi; }

# gen_log prints "bytes B calls C systems S". Every call in a generated log is
# completed, so a correct run writes C + 1 line breaks to KORVEN.TLC (the
# header line and each call line begin with one) and S to KORVEN.STT.
gen_calls="" gen_systems=""
mismatches=0
generate() {   # SHAPE MB DIR
    local info
    info=$("$gen_bin" "$1" "${2}M" "$3")
    read -r _ gen_bytes _ gen_calls _ gen_systems <<<"$info"
    [[ -n $gen_systems ]] || die "unexpected output from gen_log: $info"
}
# check_reports DIR: "ok", or what differs from the generated log.
check_reports() {
    local tlc stt problems=""
    tlc=$(lines_of "$1/KORVEN.TLC"); stt=$(lines_of "$1/KORVEN.STT")
    [[ $tlc == $(( gen_calls + 1 )) ]] || problems+="KORVEN.TLC has $tlc line breaks, want $(( gen_calls + 1 )); "
    [[ $stt == "$gen_systems" ]] || problems+="KORVEN.STT has $stt lines, want $gen_systems; "
    if [[ -z $problems ]]; then printf 'ok'; else printf 'MISMATCH: %s' "${problems%; }"; fi
}
count_mismatch() { [[ $1 != MISMATCH* ]] || mismatches=$(( mismatches + 1 )); }

# ---------------------------------------------------------------- realistic log

printf 'korven:  %s\n' "$korven"
printf 'scratch: %s\n\n' "$scratch"

work=$scratch/realistic
mkdir -p "$work"
printf 'generating a realistic log of %d MiB ... ' "$size_mb"
t0=$(now)
generate realistic "$size_mb" "$work"
t1=$(now)
log_bytes=$gen_bytes
printf '%d bytes, %d lines, %d calls to %d systems, in %s s\n' "$log_bytes" \
    "$(wc -l <"$work/TELIX.USE")" "$gen_calls" "$gen_systems" \
    "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')"

cd "$work"
printf 'timing, best of %d runs each:\n' "$runs"

saved_have_time=$have_time
have_time=0                       # wc and cat: time only
measure "$runs" 0 /dev/null wc -l TELIX.USE;            wc_s=$best_s
measure "$runs" 0 COPY cat TELIX.USE;                    cat_s=$best_s
cmp -s TELIX.USE COPY || die "cat made a copy that differs from TELIX.USE"
rm -f COPY
have_time=$saved_have_time

measure "$runs" 0 /dev/null "$korven";                   k_s=$best_s;  k_kb=$peak_kb
plain_check=$(check_reports .)
rm -f KORVEN.TLC KORVEN.STT
measure "$runs" 0 /dev/null "$korven" /PKORVEN.USE;      kp_s=$best_s; kp_kb=$peak_kb
use_bytes=$(stat -c %s KORVEN.USE 2>/dev/null || echo 0)
trs_bytes=$(stat -c %s KORVEN.TRS 2>/dev/null || echo 0)
split_check=$(check_reports .)
# The generated log ends with a close line and has only CR LF line ends, so
# the two split files together hold every byte of it.
if (( use_bytes + trs_bytes == log_bytes )); then split_sum='ok'; else split_sum='MISMATCH'; fi
count_mismatch "$plain_check"; count_mismatch "$split_check"; count_mismatch "$split_sum"
# Each export beside the default reports, then every report at once: against the default run.
exports=(
    "--json=run.json"
    "--csv=calls.csv"
    "--csv-dialect=spreadsheet --csv=calls.csv"
    "--transfers=transfers.csv"
    "--systems=systems.csv"
    "--html=page.html"
    "--html=page.html --html-calls=all"
    "/PKORVEN.USE --json=run.json --csv=calls.csv --transfers=transfers.csv --systems=systems.csv --html=page.html --html-calls=all"
)
export_s=() export_kb=()
for words in "${exports[@]}"; do
    read -r -a options <<<"$words"
    measure "$runs" 0 /dev/null "$korven" "${options[@]}"
    export_s+=("$best_s"); export_kb+=("$peak_kb")
done
cd "$scratch"
rm -rf "$work"

# The same run on a log a tenth the size: the time should grow in step with the log.
work=$scratch/tenth
mkdir -p "$work"
generate realistic $(( size_mb / 10 > 0 ? size_mb / 10 : 1 )) "$work"
cd "$work"
measure "$runs" 0 /dev/null "$korven";                   tenth_s=$best_s
cd "$scratch"
rm -rf "$work"

printf '\n  %-24s %10s %12s\n' 'command' 'seconds' 'peak memory'
printf '  %-24s %10s %12s\n' '------------------------' '----------' '------------'
printf '  %-24s %10s %12s\n' 'wc -l TELIX.USE' "$wc_s" '-'
printf '  %-24s %10s %12s\n' 'cat TELIX.USE > COPY' "$cat_s" '-'
printf '  %-24s %10s %12s\n' 'korven' "$k_s" "$(mem_text "$k_kb")"
printf '  %-24s %10s %12s\n' 'korven /P' "$kp_s" "$(mem_text "$kp_kb")"
for i in "${!exports[@]}"; do
    printf '  %-24s %10s %12s\n' "+ ${exports[$i]:0:22}" "${export_s[$i]}" "$(mem_text "${export_kb[$i]}")"
done
printf '\n  ratios:\n'
printf '  %-62s %6s\n' 'cat / wc' "$(ratio "$cat_s" "$wc_s")"
printf '  %-62s %6s\n' 'korven / wc' "$(ratio "$k_s" "$wc_s")"
printf '  %-62s %6s\n' 'korven /P / cat' "$(ratio "$kp_s" "$cat_s")"
for i in "${!exports[@]}"; do
    label=${exports[$i]}
    (( i == ${#exports[@]} - 1 )) && label='every report at once'
    printf '  %-62s %6s\n' "korven ${label:0:40} / korven" "$(ratio "${export_s[$i]}" "$k_s")"
done
printf '  %-62s %6s  (10 when the time grows in step)\n' 'korven on the log / korven on a tenth of it' \
    "$(ratio "$k_s" "$tenth_s")"
printf '\n  reports against the generated log: korven %s; korven /P %s\n' "$plain_check" "$split_check"
printf '  split of the /P run: KORVEN.USE %s + KORVEN.TRS %s = %s bytes, log %s bytes: %s\n' \
    "$use_bytes" "$trs_bytes" "$(( use_bytes + trs_bytes ))" "$log_bytes" "$split_sum"

# ---------------------------------------------------------------- awkward shapes

small=$(( size_mb / 8 )); (( small >= 1 )) || small=1
large=$(( size_mb / 4 )); (( large > small )) || large=$(( small * 2 ))

printf '\nawkward shapes: korven with no arguments, best of %d run(s), stopped after %d s\n' \
    "$adv_runs" "$adv_timeout"
(( have_timeout )) || printf '  (timeout(1) is missing: runs are not stopped)\n'
printf '\n  %-10s %8s %10s %12s  %s\n' 'shape' 'size' 'seconds' 'peak memory' 'reports'
printf '  %-10s %8s %10s %12s  %s\n' '----------' '--------' '----------' '------------' '-------'

summary=()
for item in "noclose $small $large" "transfers $small $large" "ascending $asc_small $asc_large"; do
    read -r shape s1 s2 <<<"$item"
    declare -a secs=() mems=() stopped=()
    for mb in "$s1" "$s2"; do
        work=$scratch/$shape-$mb
        mkdir -p "$work"
        generate "$shape" "$mb" "$work"
        cd "$work"
        measure "$adv_runs" "$adv_timeout" /dev/null "$korven"
        if (( timed_out )); then check='-'; else check=$(check_reports .); fi
        count_mismatch "$check"
        cd "$scratch"
        rm -rf "$work"
        secs+=("$best_s"); mems+=("$peak_kb"); stopped+=("$timed_out")
        if (( timed_out )); then shown=">$best_s"; else shown=$best_s; fi
        printf '  %-10s %5d MiB %10s %12s  %s\n' "$shape" "$mb" "$shown" "$(mem_text "$peak_kb")" "$check"
    done
    if (( stopped[0] || stopped[1] )); then
        summary+=("$(printf '%-10s stopped at the time limit of %d s' "$shape" "$adv_timeout")")
    else
        mem_ratio='n/a'
        [[ -n ${mems[0]} && -n ${mems[1]} ]] && mem_ratio=$(ratio "${mems[1]}" "${mems[0]}")
        summary+=("$(printf '%-10s time x%s, memory x%s, at x%s size' \
            "$shape" "$(ratio "${secs[1]}" "${secs[0]}")" "$mem_ratio" "$(ratio "$s2" "$s1")")")
    fi
done

printf '\n  large / small (x2 means growth in step with the log, x4 with its square):\n'
for line in "${summary[@]}"; do printf '  %s\n' "$line"; done

# ---------------------------------------------------------------- tariff check

work=$scratch/tariffs
mkdir -p "$work"
read -r _ rows _ prefixes _ want_warnings _ want_unpriced <<<"$("$gen_bin" tariffs "$tariff_rows" "$work")"
[[ -n $want_unpriced ]] || die "unexpected output from gen_log tariffs"
cd "$work"
# A check that finds warnings ends with status 1, which is no failure here.
measure "$runs" 0 CHECK.TXT sh -c '"$0" --check-tariffs; [ $? -le 1 ]' "$korven"
check_s=$best_s; check_kb=$peak_kb
got_warnings=$(tail -n 1 CHECK.TXT)
got_unpriced=$(grep -c '^No row of prefix ' CHECK.TXT || true)
if [[ $got_warnings == "Warnings: $want_warnings" && $got_unpriced == "$want_unpriced" ]]; then
    check_report='ok'
else
    check_report="MISMATCH: \"$got_warnings\" and $got_unpriced prefixes with unpriced minutes, want $want_warnings and $want_unpriced"
fi
count_mismatch "$check_report"
cd "$scratch"
rm -rf "$work"
printf '\nkorven --check-tariffs on %d tariff lines of %d prefixes, best of %d runs:\n' "$rows" "$prefixes" "$runs"
printf '  %s s, peak memory %s; report: %s\n' "$check_s" "$(mem_text "$check_kb")" "$check_report"
printf '\n'
if (( mismatches )); then
    printf 'run.sh: %d report check(s) did not match the generated logs\n' "$mismatches" >&2
    exit 2
fi
