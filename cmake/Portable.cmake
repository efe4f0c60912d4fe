# The portable server (`make portable`, configured with -DVESK_PORTABLE=ON): a Release `vesk-lsp`
# that needs nothing on the user's machine beyond the C library. The C++ runtime and ICU are linked
# statically, the grammar is linked in as always, and uriparser, which Debian ships only as a
# shared object, is copied beside the binary, which finds it through its run path:
#   bin/vesk-lsp, bin/liburiparser.so.1                        in the build tree (and the VS Code package)
#   bin/vesk-lsp, lib/<multiarch>/vesk-lsp/liburiparser.so.1   installed (the release archive)
# The binary is stripped. Everything here is applied to the `vesk-lsp` target by name.
option(VESK_PORTABLE "Build vesk-lsp for any glibc-based Linux: static C++ runtime and ICU, uriparser beside it" OFF)

if(NOT VESK_PORTABLE OR NOT TARGET vesk-lsp)
  return()
endif()
if(VESK_SANITIZE)
  message(FATAL_ERROR "VESK_PORTABLE builds a release binary; configure it without VESK_SANITIZE")
endif()

# ICU from its static archives (Debian's libicu-dev ships libicuuc.a and libicudata.a), data
# included. The linker takes only the members the server reaches: the identifier rules read the
# general category and the simple case folding, whose tables are built into libicuuc, so none of
# the 30 MB data package ends up in the binary (linked with it or without it, the binary is the
# same size) until code that needs the data is added.
get_target_property(icu_uc_shared ICU::uc IMPORTED_LOCATION_RELEASE)
if(NOT icu_uc_shared)
  get_target_property(icu_uc_shared ICU::uc IMPORTED_LOCATION)
endif()
get_filename_component(icu_lib_dir "${icu_uc_shared}" DIRECTORY)
find_file(VESK_ICU_UC_STATIC libicuuc.a HINTS "${icu_lib_dir}" NO_DEFAULT_PATH)
find_file(VESK_ICU_DATA_STATIC libicudata.a HINTS "${icu_lib_dir}" NO_DEFAULT_PATH)
if(NOT VESK_ICU_UC_STATIC OR NOT VESK_ICU_DATA_STATIC)
  message(FATAL_ERROR "VESK_PORTABLE needs ICU's static libraries libicuuc.a and libicudata.a beside ${icu_uc_shared} (Debian: libicu-dev)")
endif()
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${VESK_ICU_UC_STATIC}"
  IMPORTED_LOCATION_RELEASE "${VESK_ICU_UC_STATIC}"
  INTERFACE_LINK_LIBRARIES "${VESK_ICU_DATA_STATIC};${CMAKE_DL_LIBS};Threads::Threads")

# uriparser: the file its link name resolves to, copied under its soname.
find_library(VESK_URIPARSER_SHARED NAMES uriparser HINTS ${URIPARSER_LIBRARY_DIRS})
get_filename_component(uriparser_file "${VESK_URIPARSER_SHARED}" REALPATH)
execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${uriparser_file}" OUTPUT_VARIABLE uriparser_headers
                RESULT_VARIABLE objdump_status)
string(REGEX MATCH "SONAME +([^ \n]+)" uriparser_soname_line "${uriparser_headers}")
set(uriparser_soname "${CMAKE_MATCH_1}")
if(NOT objdump_status EQUAL 0 OR NOT uriparser_soname)
  message(FATAL_ERROR "could not read the soname of ${uriparser_file} with ${CMAKE_OBJDUMP}")
endif()

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(portable_private_libdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}/vesk-lsp")
else()
  set(portable_private_libdir "lib/vesk-lsp")
endif()
set(VESK_PORTABLE_BIN_DIR "${CMAKE_BINARY_DIR}/bin" CACHE INTERNAL "Where the portable server and uriparser are built")
set_target_properties(vesk-lsp PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${VESK_PORTABLE_BIN_DIR}"
  BUILD_WITH_INSTALL_RPATH ON
  INSTALL_RPATH "$ORIGIN:$ORIGIN/../${portable_private_libdir}")
target_link_options(vesk-lsp PRIVATE -static-libstdc++ -static-libgcc -s)
add_custom_command(
  OUTPUT "${VESK_PORTABLE_BIN_DIR}/${uriparser_soname}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${uriparser_file}" "${VESK_PORTABLE_BIN_DIR}/${uriparser_soname}"
  DEPENDS "${uriparser_file}"
  VERBATIM)
add_custom_target(vesk_portable_uriparser DEPENDS "${VESK_PORTABLE_BIN_DIR}/${uriparser_soname}")
add_dependencies(vesk-lsp vesk_portable_uriparser)
install(FILES "${uriparser_file}" DESTINATION "${portable_private_libdir}" RENAME "${uriparser_soname}")
