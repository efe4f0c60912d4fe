#!/usr/bin/env bash
# Makes the release archive of the portable build PORTABLE_BUILD_DIR (scripts/make-dist.sh) in
# ARCHIVE_DIR, checks what it holds, and unpacks it into OUTSIDE/prefix, emptied first; the
# portable build's bin/ (the server with uriparser beside it, as the VS Code package carries it)
# is copied to OUTSIDE/server.
# Usage: unpack_archive.sh PORTABLE_BUILD_DIR ARCHIVE_DIR OUTSIDE
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build="$1"
archive_dir="$2"
outside="$3"

archive=$(bash "$here/scripts/make-dist.sh" "$build" "$archive_dir" | tail -n 1)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(basename "$archive")" = "vesk-lsp-$version-linux-x64.tar.gz" ] || {
  echo "the archive is named $(basename "$archive")" >&2
  exit 1
}

listing=$(tar -tzf "$archive")
status=0
# Every path lies under the prefix.
if grep -E '^/|(^|/)\.\.(/|$)' <<< "$listing"; then
  echo "the archive has paths outside the prefix (above)" >&2
  status=1
fi
multiarch=$(gcc -print-multiarch 2>/dev/null || true)
libdir="lib/${multiarch:+$multiarch/}vesk-lsp"
for path in bin/vesk-lsp "$libdir/vesk.so" "$libdir/liburiparser.so.1" share/vesk-lsp/parser/vesk.so \
            share/vesk-lsp/queries/vesk/highlights.scm share/vesk-lsp/queries/vesk/locals.scm \
            share/vesk-lsp/queries/vesk/folds.scm share/vesk-lsp/queries/vesk/injections.scm \
            share/man/man1/vesk-lsp.1.gz share/nvim/site/pack/vesk/start/vesk-lsp/plugin/vesk.lua \
            share/emacs/site-lisp/vesk-mode.el share/vim/vimfiles/ftdetect/vesk.vim \
            share/doc/vesk-lsp/LICENSE share/doc/vesk-lsp/CHANGELOG.md share/doc/vesk-lsp/INSTALL; do
  grep -qx "$path" <<< "$listing" || { echo "the archive has no $path" >&2; status=1; }
done
[ "$status" -eq 0 ] || exit 1

rm -rf "$outside"
mkdir -p "$outside/prefix" "$outside/server"
tar -xzf "$archive" -C "$outside/prefix"
cp -p "$build/bin/vesk-lsp" "$build/bin/"*.so* "$outside/server/"
echo "$archive: $(wc -l <<< "$listing") entries, $(stat -c %s "$archive") bytes, unpacked into $outside/prefix"
