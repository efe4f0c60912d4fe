#!/usr/bin/env bash
# Shows the server the way an editor sees it, on the sample workspace in examples/.
# Usage: scripts/demo.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:-build/release}" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
server="$build/src/cli/vesk-lsp"
# The sample workspace brings a stand-in formatter, so that formatting can be shown without the
# VeskScript toolchain; the real programs, where installed, are found after it.
export PATH="$root/examples/toolchain:$PATH"
echo "== vesk-lsp --version"
"$server" --version
echo
echo "== vesk-lsp doctor (in examples/)"
(cd "$root/examples" && "$server" doctor)
"$build/examples/client/vesk-lsp-demo" "$server" "$root/examples"
echo
echo "== vesk-lsp check examples (what a CI job prints; examples/ has errors on purpose)"
status=0
(cd "$root" && "$server" check examples) || status=$?
echo "exit status: $status"
