# `make package`: a Debian package of what `make install` installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk-lsp)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "vesk-lsp developers")
set(CPACK_PACKAGE_CONTACT "vesk-lsp developers <vesk-lsp@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VeskScript language server, tree-sitter parser and editor support")
set(CPACK_PACKAGE_DESCRIPTION "The language server for VeskScript (vesk-lsp --stdio), its tree-sitter
parser as a shared library with the highlighting, locals, folds and injection queries, and a Neovim
plugin that detects VeskScript files and starts the server and highlighting for them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The shared libraries the server links (liburiparser1, libicu72, libstdc++6, libc6, ...) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS neovim)
include(CPack)
