#!/usr/bin/env bash
# Runs fuzz targets and reports each target's executions, corpus and findings.
#   fuzz/run.sh [SECONDS]
#     every target for SECONDS (default 180), all at once, one process each
#   fuzz/run.sh [--runs N] [--fork JOBS] [SECONDS] [TARGET...]
#     --runs: stop each target after N executions (and after SECONDS if given)
#     --fork: run the targets one after another, each on JOBS processes
#       (libFuzzer's -fork), going on past findings to the end of the run
# The corpus each target grows is kept in build-fuzz/fuzz/corpus; findings
# (crash-*, leak-*, oom-*, timeout-*) go to build-fuzz/fuzz/findings. Copy a
# finding into fuzz/regressions/TARGET/ once fixed: the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
runs='' jobs=''
while [[ ${1:-} == --* ]]; do
  case $1 in
    --runs) runs=$2 ;;
    --fork) jobs=$2 ;;
    *) echo "usage: fuzz/run.sh [--runs N] [--fork JOBS] [SECONDS] [TARGET...]" >&2; exit 2 ;;
  esac
  shift 2
done
seconds=''
[[ ${1:-} =~ ^[0-9]+$ ]] && { seconds=$1; shift; }
targets=("$@")
((${#targets[@]})) || targets=(bmp_reader conversion extraction jpeg_walker compound_file picture_records)
limits=()
[[ -n $runs ]] && limits+=(-runs="$runs")
[[ -n $seconds || -z $runs ]] && limits+=(-max_total_time="${seconds:-180}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target make_fuzz_seeds "${targets[@]/#/fuzz_}" >/dev/null
work=$PWD/build-fuzz/fuzz  # absolute: the conversion target works in its own folder
rm -rf "$work/seeds" "$work/logs"
build-fuzz/bin/make_fuzz_seeds "$work/seeds"
mkdir -p "$work/logs" "$work/findings"
started=$work/logs/started  # findings newer than this are this run's
touch "$started"

fuzz() {  # TARGET [FLAG...]: one run of the target, its output in its log
  local target=$1 corpus=$work/corpus/$1 extra=()
  shift
  mkdir -p "$corpus"
  [[ -d fuzz/regressions/$target ]] && extra+=("$PWD/fuzz/regressions/$target")
  # Hostile headers may ask for up to 4 GiB of valid grid; the targets skip
  # those inputs, so more than 2 GiB is a finding.
  build-fuzz/bin/fuzz_"$target" "$@" "${limits[@]}" -timeout=20 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/findings/$target-" \
    "$corpus" "$work/seeds/$target" "${extra[@]}" </dev/null >"$work/logs/$target.log" 2>&1
}

status=0
if [[ -n $jobs ]]; then
  for target in "${targets[@]}"; do fuzz "$target" -fork="$jobs" -ignore_crashes=1 || status=1; done
else
  pids=()
  for target in "${targets[@]}"; do
    fuzz "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
fi

findings=0
for target in "${targets[@]}"; do
  # A single process ends with its final stats; with -fork the last line of
  # the jobs' progress holds the executions of all jobs and the time.
  log=$work/logs/$target.log
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p; s/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p; s/^#[0-9]*: cov:.* time: \([0-9]*\)s .*/\1/p' "$log" |
    tail -1)
  rate='?'
  [[ -n $executed && ${time:-0} -gt 0 ]] && rate=$((executed / time))
  found=$(find "$work/findings" -name "$target-*" -newer "$started" | wc -l)
  findings=$((findings + found))
  printf '%-12s %12s executions in %5s s (%6s exec/s), corpus %5s inputs, %s findings\n' \
    "$target" "${executed:-?}" "${time:-?}" "$rate" "$(find "$work/corpus/$target" -type f | wc -l)" "$found"
done
if ((findings > 0 || status != 0)); then
  echo "Findings: see $work/findings and $work/logs" >&2
  exit 1
fi
