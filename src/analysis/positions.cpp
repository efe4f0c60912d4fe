#include "analysis/positions.hpp"

#include <algorithm>
#include <cstring>

#include "analysis/unicode_text.hpp"

namespace vesk::analysis {
namespace {

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// UTF-16 units of the character that starts with `lead`.
constexpr std::uint32_t utf16_units(unsigned char lead) { return lead >= 0xF0U ? 2U : 1U; }

}  // namespace

std::vector<std::size_t> line_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    offsets.reserve(text.size() / 32 + 1);
    offsets.push_back(0);
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        offsets.push_back(i + 1);
    }
    return offsets;
}

std::uint32_t line_for_byte(std::span<const std::size_t> offsets, std::size_t byte) {
    // First line start strictly greater than `byte`; the line before it holds the byte.
    const auto after = std::upper_bound(offsets.begin(), offsets.end(), byte);
    if (after == offsets.begin()) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::distance(offsets.begin(), after) - 1);
}

std::uint32_t utf16_column(std::string_view text, std::size_t start, std::size_t byte) {
    const std::size_t end = std::min(byte, text.size());
    std::uint32_t units = 0;
    std::size_t i = std::min(start, end);
    // Runs of ASCII, eight bytes at a time: one unit per byte.
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    while (i + 8 <= end) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & high_bits) != 0) {
            break;
        }
        units += 8;
        i += 8;
    }
    for (; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!is_continuation(c)) {
            units += utf16_units(c);
        }
    }
    return units;
}

Position position_for_byte(std::string_view text, std::span<const std::size_t> offsets, std::size_t byte) {
    byte = std::min(byte, text.size());
    const std::uint32_t line = line_for_byte(offsets, byte);
    const std::size_t line_start = line < offsets.size() ? offsets[line] : 0;
    return Position{line, utf16_column(text, line_start, byte)};
}

Range full_text_range(std::string_view text) {
    const std::size_t last_line_start = text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1;
    const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    return Range{Position{0, 0}, Position{lines, utf16_column(text, last_line_start, text.size())}};
}

std::optional<std::size_t> byte_for_position(std::string_view text, std::span<const std::size_t> offsets,
                                             std::uint32_t line, std::uint32_t character) {
    if (line >= offsets.size()) {
        return std::nullopt;
    }
    const std::size_t line_start = std::min(offsets[line], text.size());
    const std::size_t line_end = line + 1 < offsets.size() ? std::min(offsets[line + 1], text.size()) : text.size();
    std::uint32_t units = 0;
    std::size_t i = line_start;
    while (i < line_end) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (units >= character || c == '\n') {
            return i;
        }
        units += utf16_units(c);
        if (c == '\r') {
            return i;  // the column never passes a carriage return
        }
        ++i;
        while (i < line_end && is_continuation(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
    }
    return line_end;
}

std::optional<ByteSpan> word_span_at(std::string_view text, std::size_t byte) {
    const std::size_t p = std::min(byte, text.size());
    std::size_t start = p;
    while (start > 0 && is_word_byte(text[start - 1])) {
        --start;
    }
    std::size_t end = p;
    while (end < text.size() && is_word_byte(text[end])) {
        ++end;
    }
    if (start >= end) {
        return std::nullopt;
    }
    return ByteSpan{start, end};
}

std::vector<ByteSpan> whole_word_spans(std::string_view text, std::string_view word) {
    std::vector<ByteSpan> spans;
    if (word.empty()) {
        return spans;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t j = text.find(word, from);
        if (j == std::string_view::npos) {
            break;
        }
        const std::size_t end = j + word.size();
        const bool starts_word = j == 0 || !is_word_byte(text[j - 1]);
        const bool ends_word = end >= text.size() || !is_word_byte(text[end]);
        if (starts_word && ends_word) {
            spans.push_back(ByteSpan{j, end});
            from = end;
        } else {
            from = j + 1;
        }
    }
    return spans;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Runs of ASCII, eight bytes at a time.
        constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
        while (i + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & high_bits) != 0) {
                break;
            }
            i += 8;
        }
        if (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80U) {
            ++i;
            continue;
        }
        if (i >= bytes.size()) {
            break;
        }
        const Utf8Step step = decode_utf8(bytes, i);
        if (!step.valid) {
            return false;
        }
        i += step.length;
    }
    return true;
}

}  // namespace vesk::analysis
