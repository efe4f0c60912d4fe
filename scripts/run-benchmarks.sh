#!/usr/bin/env bash
# Runs every benchmark binary of a benchmark build.
# Usage: scripts/run-benchmarks.sh BUILD_DIR
# VESK_BENCH_REPETITIONS sets the repetitions of vesk_server_bench, which starts a fresh server for
# each (default 3, about a minute each on two busy cores).
set -euo pipefail
build="${1:-build/bench}"
found=0
while IFS= read -r binary; do
  found=1
  echo "== $(basename "$binary")"
  "$binary" --benchmark_counters_tabular=true
done < <(find "$build/bench" -type f -perm -u+x -name '*_bench*' | sort)
if [ "$found" -eq 0 ]; then
  echo "no benchmarks were built" >&2
fi
