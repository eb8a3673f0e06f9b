#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 180), all at once, one
# process a target, and reports each target's executions and findings.
#   fuzz/run.sh [SECONDS]
# The corpus each target grows is kept in build-fuzz/fuzz/corpus; findings
# (crash-*, leak-*, oom-*, timeout-*) go to build-fuzz/fuzz/findings. Copy a
# finding into fuzz/regressions/TARGET/ once fixed: the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
targets=(bmp_reader conversion extraction jpeg_walker)
pids=()

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
work=$PWD/build-fuzz/fuzz  # absolute: the conversion target works in its own folder
rm -rf "$work/seeds" "$work/logs"
build-fuzz/bin/make_fuzz_seeds "$work/seeds"
mkdir -p "$work/logs" "$work/findings"
started=$work/logs/started  # findings newer than this are this run's
touch "$started"

for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  mkdir -p "$corpus"
  extra=()
  [[ -d fuzz/regressions/$target ]] && extra+=("$PWD/fuzz/regressions/$target")
  # Hostile headers may ask for up to 4 GiB of valid grid; the targets skip
  # those inputs, so more than 2 GiB is a finding.
  build-fuzz/bin/fuzz_$target -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$work/findings/$target-" \
    "$corpus" "$work/seeds/$target" "${extra[@]}" </dev/null >"$work/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
findings=0
for target in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$target.log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/logs/$target.log" | tail -1)
  found=$(find "$work/findings" -name "$target-*" -newer "$started" | wc -l)
  findings=$((findings + found))
  printf '%-12s %12s executions in %5s s, corpus %5s inputs, %s findings\n' \
    "$target" "${runs:-?}" "${time:-?}" "$(find "$work/corpus/$target" -type f | wc -l)" "$found"
done
if ((findings > 0 || status != 0)); then
  echo "Findings: see $work/findings and $work/logs" >&2
  exit 1
fi
