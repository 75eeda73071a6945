#!/usr/bin/env bash
# Runs one fuzz target for a bounded time and reports its figures in one line.
#   run-fuzz.sh ci|long TARGET_EXE SEEDS_DIR CORPUS_DIR CRASH_DIR SECONDS [RUNS]
# ci:   a fresh corpus and a fixed random seed (CTest); long: the corpus grows from run to run
#       (`make fuzz`). Either way an input that crashes, hangs (-timeout), leaks or trips a
#       sanitizer is kept in CRASH_DIR and the exit status is nonzero.
set -uo pipefail
# With RUNS the run also ends after that many executions.
mode=$1 exe=$2 seeds=$3 corpus=$4 crashes=$5 seconds=$6 runs=${7:-}
name=$(basename "$exe")
here=$(cd "$(dirname "$0")" && pwd)

# Dictionary and largest input of each target: a set of two blocks reaches every decision of
# the restore, and larger inputs only slow the mutations down.
case $name in
  fuzz_package)       dict=package.dict max_len=40000 ;;
  fuzz_extract)       dict=package.dict max_len=40000 ;;
  fuzz_catalog)       dict=catalog.dict max_len=20000 ;;
  fuzz_backup_format) dict=backup.dict  max_len=129384 ;;
  fuzz_restore)       dict=backup.dict  max_len=129384 ;;
  fuzz_master)        dict=master.dict  max_len=4096 ;;
  fuzz_browser)       dict=browser.dict max_len=4096 ;;
  fuzz_browse_text)   dict=browser.dict max_len=1024 ;;
  fuzz_checksum_list) dict=checksum.dict max_len=4096 ;;
  *) echo "run-fuzz.sh: unknown target $name" >&2; exit 2 ;;
esac

# A smaller quarantine than ASan's 256 MB: freed memory comes back sooner, which spares the
# page faults that otherwise cost the whole-program targets a third of their speed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32}

[ "$mode" = ci ] && rm -rf "$corpus"
mkdir -p "$corpus" "$crashes"
log=$corpus.log
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -dict="$here/$dict" -max_len="$max_len" -artifact_prefix="$crashes/")
[ "$mode" = ci ] && options+=(-seed=1)
[ -n "$runs" ] && options+=(-runs="$runs")
"$exe" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1
status=$?
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
found=$(find "$crashes" -type f | wc -l)
elapsed=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
echo "$name: ${executions:-0} executions in ${elapsed:-$seconds} s, $found crash files, exit status $status"
if [ "$status" -ne 0 ]; then tail -n 40 "$log"; fi
exit "$status"
