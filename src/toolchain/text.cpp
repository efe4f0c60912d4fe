/*
 * Helpers over string views. split_lines returns views into its argument, so they are valid only
 * as long as that text lives.
 */
#include "toolchain/text.hpp"

#include <limits>

namespace vesk::toolchain {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t newline = text.find('\n', at);
        // The last line runs to the end of the text when no "\n" follows: "a\r\nb\n" gives "a" and
        // "b", and empty text gives no lines.
        std::string_view line = text.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (newline == std::string_view::npos) break;
        at = newline + 1;
    }
    return lines;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: value * 10 + digit exceeds the maximum exactly when value >
        // (max - digit) / 10. So "18446744073709551615" parses and "18446744073709551616" is
        // rejected.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(from, at);
        // An empty `from` stops the loop at once, so the text comes back unchanged instead of
        // looping forever.
        if (found == std::string_view::npos || from.empty()) break;
        out.append(text.substr(at, found - at));
        out.append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace vesk::toolchain
