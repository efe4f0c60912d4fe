#!/usr/bin/env bash
# Packages the VS Code extension of editors/vscode as a .vsix with @vscode/vsce, at the versions of
# its package-lock.json. The extension is staged in OUT_DIR/extension (with the repository's
# LICENSE), where its npm dependencies are installed once per lock file; the package is
# OUT_DIR/vesk-<version>.vsix, also printed as the last line.
# Usage: scripts/build-vsix.sh OUT_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:?usage: scripts/build-vsix.sh OUT_DIR}" && cd "$1" && pwd)
source_dir="$here/editors/vscode"
stage="$out/extension"

mkdir -p "$stage"
# Everything but the installed dependencies is copied afresh, so that a removed file goes too.
find "$stage" -mindepth 1 -maxdepth 1 ! -name node_modules -exec rm -rf {} +
(cd "$source_dir" && tar --exclude=./node_modules --exclude='./*.vsix' -cf - .) | (cd "$stage" && tar -xf -)
license_flag=(--skip-license)
if [ -f "$here/LICENSE" ]; then
  cp "$here/LICENSE" "$stage/LICENSE"
  license_flag=()
fi

lock_hash=$(sha256sum "$stage/package-lock.json" | cut -c1-16)
if [ "$(cat "$stage/node_modules/.installed-lock" 2>/dev/null)" != "$lock_hash" ]; then
  (cd "$stage" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
  echo "$lock_hash" > "$stage/node_modules/.installed-lock"
fi

version=$(node -p 'require(process.argv[1]).version' "$stage/package.json")
vsix="$out/vesk-$version.vsix"
(cd "$stage" && ./node_modules/.bin/vsce package --allow-missing-repository "${license_flag[@]}" --out "$vsix" >&2)
echo "$vsix"
