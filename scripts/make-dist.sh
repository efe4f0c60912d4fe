#!/usr/bin/env bash
# Makes the release archive OUT_DIR/vesk-lsp-<version>-linux-x64.tar.gz from a portable build
# (`make portable`): what `cmake --install` puts under a prefix (the server with uriparser in
# lib/<multiarch>/vesk-lsp/, the parser as a shared library, the queries, the Neovim, Emacs and Vim
# files, the man page), with LICENSE, CHANGELOG.md and INSTALL in share/doc/vesk-lsp/. Its paths
# are relative to the prefix, so `tar -xzf ARCHIVE -C PREFIX` is an install. The archive is the
# same byte for byte for the same build (sorted names, no owners, the last commit's time).
# Usage: scripts/make-dist.sh PORTABLE_BUILD_DIR OUT_DIR   (the archive is the last line printed)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: scripts/make-dist.sh PORTABLE_BUILD_DIR OUT_DIR}" && pwd)
out=$(mkdir -p "${2:?usage: scripts/make-dist.sh PORTABLE_BUILD_DIR OUT_DIR}" && cd "$2" && pwd)

if ! grep -q '^VESK_PORTABLE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "make-dist: $build is not a portable build (make portable)" >&2
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="vesk-lsp-$version-linux-x64"

stage=$(mktemp -d "$out/.dist-XXXXXX")
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" --strip >/dev/null
doc="$stage/share/doc/vesk-lsp"
mkdir -p "$doc"
cp "$here/LICENSE" "$here/CHANGELOG.md" "$doc/"
sed "s/@VERSION@/$version/g" "$here/cmake/dist/INSTALL" > "$doc/INSTALL"

epoch=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)
archive="$out/$name.tar.gz"
(cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - bin lib share) \
  | gzip -9n > "$archive.tmp"
mv "$archive.tmp" "$archive"
echo "$archive"
