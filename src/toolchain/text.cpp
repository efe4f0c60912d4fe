#include "toolchain/text.hpp"

#include <array>
#include <limits>

namespace vesk::toolchain {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `bytes[at]`, or the length of the maximal
// prefix of a well-formed sequence (at least 1) as a negative number when it is broken.
int sequence_length(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const std::size_t index = at + static_cast<std::size_t>(i);
        if (index >= bytes.size()) return -i;
        const unsigned char next = byte(index);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) return -i;
    }
    return length;
}

// Decodes the code point of a well-formed sequence.
char32_t code_point(std::string_view bytes, std::size_t at, int length) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
    switch (length) {
        case 1: return byte(at);
        case 2: return ((byte(at) & 0x1F) << 6) | (byte(at + 1) & 0x3F);
        case 3: return ((byte(at) & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
        default:
            return ((byte(at) & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6) |
                   (byte(at + 3) & 0x3F);
    }
}

bool is_white_space(char32_t c) {
    constexpr std::array<char32_t, 12> others = {0x85,   0xA0,   0x1680, 0x2028, 0x2029, 0x202F,
                                                 0x205F, 0x3000, 0x09,   0x0A,   0x0B,   0x0C};
    if (c == 0x20 || c == 0x0D || (c >= 0x2000 && c <= 0x200A)) return true;
    for (char32_t other : others) {
        if (c == other) return true;
    }
    return false;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int length = sequence_length(bytes, at);
        if (length > 0) {
            out.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            out.append(replacement_character);
            at += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    // Leading: walk forward over white-space code points.
    std::size_t begin = 0;
    while (begin < text.size()) {
        const int length = sequence_length(text, begin);
        if (length <= 0 || !is_white_space(code_point(text, begin, length))) break;
        begin += static_cast<std::size_t>(length);
    }
    // Trailing: find the start of the last code point and test it, repeatedly.
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        const int length = sequence_length(text, start);
        if (length <= 0 || start + static_cast<std::size_t>(length) != end ||
            !is_white_space(code_point(text, start, length))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t newline = text.find('\n', at);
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
        if (found == std::string_view::npos || from.empty()) break;
        out.append(text.substr(at, found - at));
        out.append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

std::string display_path(const std::filesystem::path& path) {
    return decode_utf8_lossy(path.native());
}

}  // namespace vesk::toolchain
