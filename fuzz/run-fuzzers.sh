#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan), seeds each from
# the project's own fixtures and runs them one after another, each for SECONDS.
# Usage: fuzz/run-fuzzers.sh [SECONDS] [BUILD_DIR] [TARGETS] [LIBFUZZER_FLAG...]
#        (defaults: 600 seconds, build/fuzz, "grammar server analysis incremental metadata uri")
#
# libstdc++ 12 offers std::expected only to compilers that announce C++20 concepts in full;
# clang 16 implements what it needs but still announces the older level, so the build says so
# itself. clang 14 lacks conditionally trivial special members and cannot compile the project.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
build="${2:-$root/build/fuzz}"
targets="${3:-grammar server analysis incremental metadata uri}"
shift $(( $# < 3 ? $# : 3 ))
runtime="$root/build/_deps/tree-sitter-0.25.0/lib"
[ -f "$runtime/src/lib.c" ] || bash "$root/scripts/setup.sh" "$root/build"
cc="${FUZZ_CC:-clang-16}"
cxx="${FUZZ_CXX:-clang++-16}"
# libFuzzer comes with clang; clang 16 is the first Debian clang that compiles std::expected of
# this standard library. Installed here when missing, like the rest of the set-up.
if [ -z "${FUZZ_CXX:-}" ] && ! { command -v clang++-16 >/dev/null && dpkg-query -W -f='${Status}' libclang-rt-16-dev 2>/dev/null | grep -q 'install ok installed'; }; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang-16 libclang-rt-16-dev >/dev/null
fi

CC="$cc" CXX="$cxx" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_FUZZ=ON -DVESK_SANITIZE=ON -DVESK_TESTS=OFF -DVESK_TS_RUNTIME_DIR="$runtime" \
  "-DCMAKE_CXX_FLAGS=-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L" >/dev/null
for target in $targets; do
  nice -n 10 cmake --build "$build" -j 2 --target "vesk_${target}_fuzz"
done

# Seeds: the source text of every grammar corpus case, one file each, and the examples.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/grammar" "$seeds/metadata" "$seeds/uri"
awk -v dir="$seeds/grammar" '
  FNR == 1 { state = "start" }
  /^===+$/ { if (state == "header") { state = "source"; n++; file = sprintf("%s/seed-%05d.vks", dir, n); printf "" > file; first = 1 }
             else { state = "header" } next }
  /^---+$/ { if (state == "source") { close(file); state = "expected" } next }
  state == "source" { if (!first) printf "\n" >> file; printf "%s", $0 >> file; first = 0 }
' "$root"/tree-sitter-vesk/test/corpus/*.txt
find "$root/examples" \( -name '*.vks' -o -name '*.vkm' \) -exec cp {} "$seeds/grammar/" \;
# The analysis input starts with a header of positions (see analysis_fuzz.cpp).
mkdir -p "$seeds/analysis"
for file in "$seeds"/grammar/*; do
  { printf '\x03\x00\x00\x02\x05\x05\x88\x0a\x0a\x01'; cat "$file"; } > "$seeds/analysis/$(basename "$file")"
done
# The incremental input starts with a header of edits (see incremental_fuzz.cpp).
mkdir -p "$seeds/incremental"
for file in "$seeds"/grammar/*; do
  { printf '\x01\x10\x00\x01\x03\x40\x00\x00\x05'; cat "$file"; } > "$seeds/incremental/$(basename "$file")"
done
cp "$root/examples/vesk-distribution.json" "$root"/fuzz/seeds/metadata/*.json "$seeds/metadata/"
printf '%s' 'file:///tmp/a%20b/c.vks' > "$seeds/uri/1"
printf '%s' 'file://localhost/x/../y/./z%2Fw' > "$seeds/uri/2"
printf '%s' 'untitled:Untitled-1' > "$seeds/uri/3"
printf '%s' 'Geometry é 😀.vkm' > "$seeds/uri/4"
printf '%s' 'file:///C:/Users/x%00y' > "$seeds/uri/5"

declare -A seed_dirs=([grammar]="$seeds/grammar" [server]="$root/fuzz/seeds/server" [analysis]="$seeds/analysis"
                      [incremental]="$seeds/incremental" [metadata]="$seeds/metadata" [uri]="$seeds/uri")
declare -A dicts=([grammar]=vesk.dict [server]=jsonrpc.dict [analysis]=vesk.dict [incremental]=vesk.dict
                 [metadata]=jsonrpc.dict [uri]=jsonrpc.dict)
declare -A max_len=([grammar]=8192 [server]=65536 [analysis]=8192 [incremental]=8192 [metadata]=8192 [uri]=512)
for target in $targets; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/artifacts/$target"
  echo "== $target: $seconds s"
  # The server target works in a temporary directory of its own, so paths given to it are absolute.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    nice -n 10 "$build/fuzz/vesk_${target}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len="${max_len[$target]}" -dict="$root/fuzz/${dicts[$target]}" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target/" "$@" "$corpus" "${seed_dirs[$target]}"
done
