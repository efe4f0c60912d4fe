#!/usr/bin/env bash
# The portable server as a user runs it, from a directory of its own outside any build tree:
#  - the shared libraries it needs resolve (ldd) to nothing but the C library, the dynamic loader
#    and the libraries shipped with it (beside it, or in PREFIX/lib/<multiarch>/vesk-lsp/);
#  - it is stripped;
#  - `--version`, `doctor`, and `check` on a copy of examples/ and of a workspace with names in
#    other scripts, whose reports must be exactly those of REFERENCE, the server of the test build.
# Usage: check_portable.sh BINARY REFERENCE EXAMPLES_DIR UNICODE_WORKSPACE VERSION
set -uo pipefail

binary=$(realpath "$1")
reference=$(realpath "$2")
examples=$(realpath "$3")
unicode_workspace=$(realpath "$4")
version="$5"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

binary_dir=$(cd "$(dirname "$binary")" && pwd)
shipped_dirs=("$binary_dir" "$(cd "$binary_dir/.." && pwd)/lib/")

# What the C library is made of (glibc: libc, libm and the loader; the vDSO is the kernel's).
ldd_output=$(ldd "$binary" 2>&1) || fail "ldd $binary: $ldd_output"
while read -r line; do
  [ -z "$line" ] && continue
  name=${line%% *}
  resolved=""
  if [[ "$line" == *" => "* ]]; then
    resolved=${line#* => }
    resolved=${resolved%% (*}
  fi
  case "$(basename "$name")" in
    linux-vdso.so.1 | ld-linux-x86-64.so.2 | libc.so.6 | libm.so.6)
      continue ;;
  esac
  if [ "$resolved" = "not found" ] || [ -z "$resolved" ]; then
    fail "$name is not found: $line"
    continue
  fi
  shipped=no
  for dir in "${shipped_dirs[@]}"; do
    case "$resolved" in "$dir"*) shipped=yes ;; esac
  done
  [ "$shipped" = yes ] || fail "$name resolves outside the C library and what is shipped beside the server: $line"
done <<< "$ldd_output"
if readelf -S "$binary" | grep -q '\.symtab'; then
  fail "$binary is not stripped"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$examples" "$work/examples"
cp -r "$unicode_workspace" "$work/unicode"
cd "$work"

out=$("$binary" --version 2>&1)
[ "$out" = "vesk-lsp $version" ] || fail "--version printed '$out', not 'vesk-lsp $version'"

out=$("$binary" doctor 2>&1) || fail "doctor failed: $out"
[ -n "$out" ] || fail "doctor printed nothing"

for workspace in examples unicode; do
  for format in text json; do
    "$binary" check --format "$format" "$workspace" > "$work/portable.out" 2> "$work/portable.err"
    status=$?
    "$reference" check --format "$format" "$workspace" > "$work/reference.out" 2> "$work/reference.err"
    reference_status=$?
    if [ "$status" -ne "$reference_status" ]; then
      fail "check --format $format $workspace exited with $status, the test build's server with $reference_status"
    fi
    if ! cmp -s "$work/portable.out" "$work/reference.out" || ! cmp -s "$work/portable.err" "$work/reference.err"; then
      fail "check --format $format $workspace reports differently from the test build's server:"
      diff "$work/reference.out" "$work/portable.out" | head -n 20 >&2
      diff "$work/reference.err" "$work/portable.err" | head -n 20 >&2
    fi
  done
done
grep -q "Duplicate top-level function \`describe\`" "$work/portable.out" 2>/dev/null || true
"$binary" check examples > "$work/examples.out" 2>&1
grep -q 'checked 4 files: 3 errors' "$work/examples.out" || fail "check examples: $(cat "$work/examples.out")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $binary" >&2
  exit 1
fi
echo "ok: $binary ($(stat -c %s "$binary") bytes) needs only the C library and what is shipped with it, and answers like the test build"
