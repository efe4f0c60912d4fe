// Small text helpers shared by discovery and the tool runners: lossy UTF-8 decoding,
// Unicode-aware trimming, line splitting and the display form of paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::toolchain {

// Decodes bytes as UTF-8, replacing every maximal invalid sequence by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Removes leading and trailing Unicode white space (the White_Space property).
std::string_view trim(std::string_view text);

// Splits at "\n" and removes one trailing "\r" from every line. A final "\n" does not
// start another (empty) line.
std::vector<std::string_view> split_lines(std::string_view text);

// Digits with one optional leading "+", and no overflow of a 64-bit unsigned value.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// Replaces every occurrence of `from` (non-empty) by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// How a path is shown to the user: its bytes decoded as UTF-8 with replacement.
std::string display_path(const std::filesystem::path& path);

}  // namespace vesk::toolchain
