#!/bin/bash
# Runs "vesk-lsp doctor" the way a user does, with the stand-in programs on PATH, from a
# directory of its own, and compares the report line by line.
#   doctor_end_to_end.sh SERVER FAKES_DIR
set -euo pipefail
server=$1
fakes=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir -p "$bin" "$scratch/lib" "$scratch/stdlib" "$scratch/home/.vesk/modules" "$scratch/work"
cp "$fakes/record.bash" "$bin/"
for program in vesk vesk-tidy.pl pod_parse veskdoc.pl veskprove veskbox; do
    cp "$fakes/$program" "$bin/"
    chmod 755 "$bin/$program"
done

expected="vesk: $bin/vesk
vesk version: vesk v5.8.1 (test stand-in)
vesk-tidy.pl: $bin/vesk-tidy.pl
pod_parse: $bin/pod_parse
veskdoc.pl: $bin/veskdoc.pl
veskprove: $bin/veskprove
veskbox: $bin/veskbox
module search paths: $scratch/lib
VESK_STDLIB: $scratch/stdlib
installed modules: $scratch/home/.vesk/modules"

sanitizer_env=()
[[ -n ${ASAN_OPTIONS-} ]] && sanitizer_env+=("ASAN_OPTIONS=$ASAN_OPTIONS")
[[ -n ${UBSAN_OPTIONS-} ]] && sanitizer_env+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")

status=0
actual=$(cd "$scratch/work" && env -i "${sanitizer_env[@]}" PATH="$bin" HOME="$scratch/home" \
    VESKLIB="$scratch/lib" VESK_STDLIB="$scratch/stdlib" PAGER=less "$server" doctor) || status=$?

if [[ $status -ne 0 ]]; then
    echo "vesk-lsp doctor exited with status $status" >&2
    exit 1
fi
if [[ $actual != "$expected" ]]; then
    echo "vesk-lsp doctor printed an unexpected report:" >&2
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
    exit 1
fi
# The runtime was asked for its version exactly once, with "-V" alone.
if [[ $(tr '\0' ' ' < "$bin/vesk.args") != "-V " ]]; then
    echo "the runtime was run with unexpected arguments" >&2
    exit 1
fi
echo "doctor report as expected"
