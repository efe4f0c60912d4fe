# `make package`: a Debian package of what `make install` installs, under /usr, with the copyright
# file and changelog Debian wants (scripts/check-package.sh builds it and runs lintian on it).
include(GNUInstallDirs)
set(VESK_PACKAGE_MAINTAINER "vesk-lsp maintainers <maintainers@users.noreply.c-seed-11558766.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk-lsp)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "vesk-lsp maintainers")
set(CPACK_PACKAGE_CONTACT "${VESK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VeskScript language server, tree-sitter parser and editor support")
# Lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "The language server for VeskScript (vesk-lsp --stdio), its tree-sitter
parser as a shared library with the highlighting, locals, folds and injection
queries, and editor support: a Neovim plugin, an Emacs major mode registered
with eglot and lsp-mode, and Vim filetype, syntax and ALE linter files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The shared libraries the server links (liburiparser1, libicu72, libstdc++6, libc6, ...) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "neovim | emacs | vim, elpa-eglot | elpa-lsp-mode, vim-ale")

# The copyright file and the changelog of a native package, compressed as Debian does.
set(debian_doc "${CMAKE_BINARY_DIR}/share/doc/vesk-lsp")
file(MAKE_DIRECTORY "${debian_doc}")
configure_file("${CMAKE_SOURCE_DIR}/cmake/debian/copyright" "${debian_doc}/copyright" COPYONLY)
add_custom_command(
  OUTPUT "${debian_doc}/changelog.gz"
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh "${CMAKE_SOURCE_DIR}/cmake/debian/changelog" "${debian_doc}/changelog.gz"
  DEPENDS "${CMAKE_SOURCE_DIR}/cmake/debian/changelog"
  VERBATIM)
add_custom_target(vesk_package_changelog ALL DEPENDS "${debian_doc}/changelog.gz")
install(FILES "${debian_doc}/copyright" "${debian_doc}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/vesk-lsp")
include(CPack)
