#!/usr/bin/env bash
# Runs every benchmark executable built under BUILD_DIR/bench (files named *_bench).
# Usage: scripts/run-benchmarks.sh BUILD_DIR
set -euo pipefail

build_dir="${1:?usage: scripts/run-benchmarks.sh BUILD_DIR}"
found=0
while IFS= read -r -d '' executable; do
  found=1
  echo "== ${executable#"$build_dir"/}"
  "$executable"
done < <(find "$build_dir/bench" -type f -name '*_bench' -perm -u+x -print0 2>/dev/null | sort -z)
if [ "$found" -eq 0 ]; then
  echo "run-benchmarks: no benchmarks built under $build_dir/bench" >&2
  exit 1
fi
