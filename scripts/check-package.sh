#!/usr/bin/env bash
# Builds the Debian package in a configured build directory and runs lintian on it.
# Usage: scripts/check-package.sh BUILD_DIR [--fail-on-warnings]
# Fails on any lintian error, and with --fail-on-warnings on any warning too.
set -euo pipefail

build_dir="$1"
fail_on="error"
[ "${2:-}" = "--fail-on-warnings" ] && fail_on="error,warning"

cd "$build_dir"
rm -f vesk-lsp_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
deb=$(ls vesk-lsp_*.deb)
echo "package: $build_dir/$deb"
command -v lintian >/dev/null || { echo "lintian is not installed; scripts/setup.sh installs it" >&2; exit 1; }
# Run as root (as in CI containers), lintian needs to be told that this is intended.
lintian_args=(--fail-on "$fail_on" --display-level ">=warning")
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
lintian "${lintian_args[@]}" "$deb"
echo "lintian: no $fail_on"
