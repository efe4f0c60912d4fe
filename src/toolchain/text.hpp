// Small text helpers shared by discovery and the tool runners: line splitting, numbers and
// replacement. UTF-8 decoding, trimming and the display form of paths are in src/support.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::toolchain {

// Splits at "\n" and removes one trailing "\r" from every line. A final "\n" does not
// start another (empty) line.
std::vector<std::string_view> split_lines(std::string_view text);

// Digits with one optional leading "+", and no overflow of a 64-bit unsigned value.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// Replaces every occurrence of `from` (non-empty) by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace vesk::toolchain
