#!/usr/bin/env bash
# The libFuzzer targets (clang 16, AddressSanitizer and UBSan): builds them, runs them from the
# committed corpus (fuzz/corpus/TARGET) and folds what the runs found back into that corpus.
#
#   fuzz/run-fuzzers.sh build [TARGETS]                 configure and build the targets
#   fuzz/run-fuzzers.sh run TARGET SECONDS [FLAG...]    fuzz one target; fails on any finding and
#                                                       says where its reproducer is (0 seconds:
#                                                       only replay the corpus)
#   fuzz/run-fuzzers.sh all SECONDS [TARGETS] [FLAG...] build, then run each target in turn
#   fuzz/run-fuzzers.sh merge [TARGETS]                 minimise each committed corpus together
#                                                       with what the runs added (-merge=1, by
#                                                       edges covered)
#
# TARGETS is a quoted, space-separated list; the default is every fuzz/*_fuzz.cpp. The build
# directory is $FUZZ_BUILD (default build/fuzz); the build uses $FUZZ_JOBS jobs (default 2). Runs
# keep the inputs they find in $FUZZ_BUILD/corpus/TARGET and start from them the next time.
# `make test` builds the targets and runs each for a minute as a test; `make fuzz` runs `all`.
#
# libstdc++ 12 offers std::expected only to compilers that announce C++20 concepts in full;
# clang 16 implements what it needs but still announces the older level, so the build says so
# itself. clang 14 lacks conditionally trivial special members and cannot compile the project.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build/fuzz}"
all_targets="$(cd "$root/fuzz" && ls -- *_fuzz.cpp | sed 's/_fuzz\.cpp$//' | tr '\n' ' ')"

declare -A dicts=([grammar]=vesk.dict [server]=jsonrpc.dict [analysis]=vesk.dict [incremental]=vesk.dict
                 [metadata]=jsonrpc.dict [uri]=jsonrpc.dict)
declare -A max_len=([grammar]=8192 [server]=65536 [analysis]=8192 [incremental]=8192 [metadata]=8192 [uri]=512)

usage() {
  sed -n '4,13p' "$0" >&2
  exit 2
}

build_targets() {
  # clang 16 and its sanitizer and libFuzzer runtime come with the set-up.
  bash "$root/scripts/setup.sh" "$root/build" fuzz
  CC="${FUZZ_CC:-clang-16}" CXX="${FUZZ_CXX:-clang++-16}" cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON -DVESK_SANITIZE=ON -DVESK_TESTS=OFF \
    -DVESK_TS_RUNTIME_DIR="$root/build/_deps/tree-sitter-0.25.0/lib" \
    "-DCMAKE_CXX_FLAGS=-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L" >/dev/null
  local targets=() target
  for target in $1; do targets+=(--target "vesk_${target}_fuzz"); done
  nice -n 10 cmake --build "$build" -j "${FUZZ_JOBS:-2}" "${targets[@]}"
}

# Inputs made afresh for each run, beside the committed corpus: the source text of every grammar
# corpus case, example and hand-written source (fuzz/seeds/source: deep nesting, one long line),
# with the header the analysis and incremental targets read first, and
# the hand-written server and metadata inputs.
write_seeds() {
  local target="$1" dir="$2" header="" file
  rm -rf "$dir"
  mkdir -p "$dir"
  case "$target" in
    grammar|analysis|incremental)
      # The analysis input starts with a header of positions (see analysis_fuzz.cpp), the
      # incremental one with a header of edits (see incremental_fuzz.cpp).
      [ "$target" = analysis ] && header='\x03\x00\x00\x02\x05\x05\x88\x0a\x0a\x01'
      [ "$target" = incremental ] && header='\x01\x10\x00\x01\x03\x40\x00\x00\x05'
      awk -v dir="$dir" '
        FNR == 1 { state = "start" }
        /^===+$/ { if (state == "header") { state = "source"; n++; file = sprintf("%s/seed-%05d.vks", dir, n); printf "" > file; first = 1 }
                   else { state = "header" } next }
        /^---+$/ { if (state == "source") { close(file); state = "expected" } next }
        state == "source" { if (!first) printf "\n" >> file; printf "%s", $0 >> file; first = 0 }
      ' "$root"/tree-sitter-vesk/test/corpus/*.txt
      find "$root/examples" \( -name '*.vks' -o -name '*.vkm' \) -exec cp {} "$dir/" \;
      cp "$root"/fuzz/seeds/source/* "$dir/"
      if [ -n "$header" ]; then
        for file in "$dir"/*; do
          { printf "$header"; cat "$file"; } > "$file.with-header" && mv "$file.with-header" "$file"
        done
      fi
      ;;
    server) cp "$root"/fuzz/seeds/server/* "$dir/" ;;
    metadata) cp "$root/examples/vesk-distribution.json" "$root"/fuzz/seeds/metadata/*.json "$dir/" ;;
    uri)
      printf '%s' 'file:///tmp/a%20b/c.vks' > "$dir/1"
      printf '%s' 'file://localhost/x/../y/./z%2Fw' > "$dir/2"
      printf '%s' 'untitled:Untitled-1' > "$dir/3"
      printf '%s' 'Geometry é 😀.vkm' > "$dir/4"
      printf '%s' 'file:///C:/Users/x%00y' > "$dir/5"
      ;;
  esac
}

require_binary() {
  [ -n "${max_len[$1]:-}" ] || { echo "fuzz: unknown target $1 (targets: $all_targets)" >&2; exit 2; }
  if [ ! -x "$build/fuzz/vesk_${1}_fuzz" ]; then
    echo "fuzz: $build/fuzz/vesk_${1}_fuzz is missing; build it with fuzz/run-fuzzers.sh build (make test does)" >&2
    exit 2
  fi
}

# Runs the fuzzer binary of target $1 with the sanitizer settings of every run; the targets make
# their scratch directories under TMPDIR, which starts empty and is removed afterwards.
fuzzer() {
  local target="$1" scratch status=0
  shift
  scratch="$build/tmp/$target"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    nice -n 10 "$build/fuzz/vesk_${target}_fuzz" -max_len="${max_len[$target]}" -dict="$root/fuzz/${dicts[$target]}" "$@" || status=$?
  rm -rf "$scratch"
  return "$status"
}

run_target() {
  local target="$1" seconds="$2" corpus artifacts seeds marker status=0 found
  shift 2
  require_binary "$target"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  seeds="$build/seeds/$target"
  mkdir -p "$corpus" "$artifacts"
  write_seeds "$target" "$seeds"
  local duration=(-max_total_time="$seconds")
  [ "$seconds" -gt 0 ] || duration=(-runs=0)
  marker="$build/artifacts/.$target-started"
  touch "$marker"
  echo "== $target: $seconds s from fuzz/corpus/$target"
  # New inputs go to the first directory, never into the committed corpus.
  fuzzer "$target" "${duration[@]}" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$corpus" "$root/fuzz/corpus/$target" "$seeds" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $target FAILED (exit status $status)"
    found="$(find "$artifacts" -maxdepth 1 -type f -newer "$marker" ! -name '.*')"
    while IFS= read -r file; do
      [ -n "$file" ] || continue
      echo "fuzz: reproducer $file"
      echo "fuzz: replay it with $build/fuzz/vesk_${target}_fuzz $file"
    done <<< "$found"
    [ -n "$found" ] || echo "fuzz: no reproducer was written; the output above says why"
    return 1
  fi
}

merge_target() {
  local target="$1" merged="$build/merged/$target" committed="$root/fuzz/corpus/$target"
  require_binary "$target"
  write_seeds "$target" "$build/seeds/$target"
  mkdir -p "$build/corpus/$target" "$committed"
  rm -rf "$merged"
  mkdir -p "$merged"
  echo "== $target: merging"
  # One input per new edge (hit counts do not count), which keeps the committed corpus small.
  fuzzer "$target" -merge=1 -use_counters=0 -timeout=20 -rss_limit_mb=4096 \
    "$merged" "$committed" "$build/corpus/$target" "$build/seeds/$target"
  rm -rf "$committed"
  mv "$merged" "$committed"
  echo "fuzz/corpus/$target: $(ls "$committed" | wc -l) inputs, $(du -sk "$committed" | cut -f1) KiB"
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
  build) build_targets "${1:-$all_targets}" ;;
  run)
    [ $# -ge 2 ] || usage
    run_target "$@"
    ;;
  all)
    [ $# -ge 1 ] || usage
    seconds="$1"
    targets="${2:-$all_targets}"
    shift $(( $# < 2 ? $# : 2 ))
    build_targets "$targets"
    failed=()
    for target in $targets; do run_target "$target" "$seconds" "$@" || failed+=("$target"); done
    if [ "${#failed[@]}" -gt 0 ]; then
      echo "fuzz: findings in ${failed[*]}"
      exit 1
    fi
    ;;
  merge)
    for target in ${1:-$all_targets}; do merge_target "$target"; done
    ;;
  *) usage ;;
esac
