#!/usr/bin/env bash
# Runs every benchmark binary of a benchmark build.
# Usage: scripts/run-benchmarks.sh BUILD_DIR
# VESK_BENCH_REPETITIONS sets the repetitions of vesk_server_bench, which starts a fresh server for
# each (default 3, about a minute each on two busy cores). After the others, vesk_server_bench runs
# once more on a workspace ten times larger (--modules 20000, one repetition: about 150 MB of source,
# 1.5 GB of memory and several minutes); VESK_BENCH_LARGE=0 leaves that run out.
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
  exit 1
fi
server="$build/bench/server/vesk_server_bench"
if [ "${VESK_BENCH_LARGE:-1}" != 0 ] && [ -x "$server" ]; then
  echo "== vesk_server_bench --modules 20000 (the workspace ten times larger)"
  VESK_BENCH_REPETITIONS=1 "$server" --modules 20000
fi
