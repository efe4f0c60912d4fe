// ASCII-only text comparisons, for protocol words that ignore case (URI schemes, host names).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace vesk::support {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII letters in lower case; every other byte unchanged.
inline std::string ascii_lowercase(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), ascii_lower);
    return lower;
}

// Equal when ASCII letters are compared without case.
constexpr bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace vesk::support
