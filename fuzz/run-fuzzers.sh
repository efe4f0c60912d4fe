#!/usr/bin/env bash
# Builds the grammar fuzzer with clang (libFuzzer, AddressSanitizer, UBSan), seeds it
# with the sources of the grammar's corpus cases and runs it.
# Usage: fuzz/run-grammar-fuzzer.sh [SECONDS] [BUILD_DIR] [LIBFUZZER_FLAG...]
#        (defaults: 600 seconds, build/fuzz)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
build="${2:-$root/build/fuzz}"
shift $(( $# < 2 ? $# : 2 ))
runtime="$root/build/_deps/tree-sitter-0.25.0/lib"
[ -f "$runtime/src/lib.c" ] || bash "$root/scripts/setup.sh" "$root/build"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_FUZZ=ON -DVESK_SANITIZE=ON -DVESK_TESTS=OFF -DVESK_TS_RUNTIME_DIR="$runtime" >/dev/null
cmake --build "$build" -j 2 --target vesk_grammar_fuzz

# Seeds: the source text of every corpus case, one file each.
seeds="$build/grammar-seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/grammar-corpus"
awk -v dir="$seeds" '
  FNR == 1 { state = "start" }
  /^===+$/ { if (state == "header") { state = "source"; n++; file = sprintf("%s/seed-%05d.vks", dir, n); printf "" > file; first = 1 }
             else { state = "header" } next }
  /^---+$/ { if (state == "source") { close(file); state = "expected" } next }
  state == "source" { if (!first) printf "\n" >> file; printf "%s", $0 >> file; first = 0 }
' "$root"/tree-sitter-vesk/test/corpus/*.txt

cd "$build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/fuzz/vesk_grammar_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=8192 -dict="$root/fuzz/vesk.dict" -print_final_stats=1 "$@" \
  "$build/grammar-corpus" "$seeds"
