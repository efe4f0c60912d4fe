#!/usr/bin/env bash
# Packages the VS Code extension of editors/vscode as a .vsix with @vscode/vsce, at the versions of
# its package-lock.json. The extension is staged in OUT_DIR/extension (with the repository's
# LICENSE), where its npm dependencies are installed once per lock file; the package for every
# platform is OUT_DIR/vesk-<version>.vsix, printed on the first line. With SERVER_DIR (the bin/ of
# a portable build: vesk-lsp and the shared libraries beside it), a platform package carrying that
# server in server/ is made too, OUT_DIR/vesk-<version>-linux-x64.vsix, printed on the second.
# Usage: scripts/build-vsix.sh OUT_DIR [SERVER_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:?usage: scripts/build-vsix.sh OUT_DIR [SERVER_DIR]}" && cd "$1" && pwd)
server_dir="${2:-}"
if [ -n "$server_dir" ] && [ ! -x "$server_dir/vesk-lsp" ]; then
  echo "build-vsix: no vesk-lsp in $server_dir (make portable builds it)" >&2
  exit 1
fi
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

if [ -n "$server_dir" ]; then
  target=linux-x64
  platform_vsix="$out/vesk-$version-$target.vsix"
  mkdir -p "$stage/server"
  cp "$server_dir/vesk-lsp" "$stage/server/"
  find "$server_dir" -maxdepth 1 -name '*.so*' -exec cp {} "$stage/server/" \;
  chmod 755 "$stage/server/vesk-lsp"
  (cd "$stage" && ./node_modules/.bin/vsce package --allow-missing-repository "${license_flag[@]}" \
     --target "$target" --out "$platform_vsix" >&2)
  rm -rf "$stage/server"
  echo "$platform_vsix"
fi
