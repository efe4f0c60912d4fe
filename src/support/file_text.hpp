// Reading whole files as UTF-8 text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vesk::support {

// The file's whole content; absent when it cannot be read (a directory included) or is not
// well-formed UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace vesk::support
