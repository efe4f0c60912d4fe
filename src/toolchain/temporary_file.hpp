// The formatter's temporary input file.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vesk::toolchain {

// "{temporary directory}/vesk-lsp-format-{pid}-{nanoseconds since the epoch}.vks"; the
// temporary directory is "TMPDIR" when set and not empty, else "/tmp".
std::filesystem::path formatter_input_path();

// Creates a new file (mode 0600) and writes the bytes. Whatever already has that name (a
// file, or a symbolic link to anywhere) makes it fail with "file exists" and is neither
// followed nor changed. A file this call created is removed again when writing fails.
std::expected<void, std::error_code> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vesk::toolchain
