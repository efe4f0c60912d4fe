/*
 * Maps byte offsets to LF-based lines and UTF-16 columns. line_offsets builds the sorted table
 * that line_for_byte searches. utf16_column counts code units by scanning, and ColumnIndex caches
 * those counts at every block boundary, so column() answers long spans by subtracting two cached
 * prefix counts instead of rescanning.
 */
#include "support/text_lines.hpp"

#include <algorithm>
#include <cstring>

#include "support/utf8.hpp"

namespace vesk::support {

std::vector<std::size_t> line_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    // One line per 32 bytes is only a capacity hint; the vector still grows as needed.
    offsets.reserve(text.size() / 32 + 1);
    offsets.push_back(0);
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        // The next line starts just past the LF, so text ending in "\n" gets a last, empty line
        // whose offset equals text.size().
        offsets.push_back(i + 1);
    }
    return offsets;
}

std::uint32_t line_for_byte(std::span<const std::size_t> offsets, std::size_t byte) {
    // First line start strictly greater than `byte`; the line before it holds the byte.
    const auto after = std::upper_bound(offsets.begin(), offsets.end(), byte);
    // Reached only when offsets is empty or its first entry exceeds byte. A table from
    // line_offsets starts at 0, so with it every byte maps to a line.
    if (after == offsets.begin()) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::distance(offsets.begin(), after) - 1);
}

std::uint32_t utf16_column(std::string_view text, std::size_t start, std::size_t byte) {
    const std::size_t end = std::min(byte, text.size());
    std::uint32_t units = 0;
    // start is clamped to end, so a reversed or out-of-range span counts zero units instead of
    // reading past the text.
    std::size_t i = std::min(start, end);
    // Runs of ASCII, eight bytes at a time: one unit per byte.
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    while (i + 8 <= end) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        // memcpy reads eight possibly unaligned bytes as one word. Any byte with its high bit set
        // ends the fast path, and the byte loop then resumes at that word's first byte.
        if ((word & high_bits) != 0) {
            break;
        }
        units += 8;
        i += 8;
    }
    for (; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Continuation bytes add nothing and each lead byte adds one or two units, so "é😀" (2 + 4
        // bytes) counts 1 + 2 = 3.
        if (!is_utf8_continuation(c)) {
            units += utf16_units_of_lead(c);
        }
    }
    return units;
}

ColumnIndex::ColumnIndex(std::string_view text, std::span<const std::size_t> offsets) {
    std::size_t longest = 0;
    for (std::size_t line = 0; line < offsets.size(); ++line) {
        const std::size_t end = line + 1 < offsets.size() ? offsets[line + 1] : text.size();
        longest = std::max(longest, end - std::min(offsets[line], end));
    }
    // With no line longer than 2048 bytes the index stays empty, and column() then always scans,
    // never more than one line.
    if (longest <= 2 * block) {
        return;
    }
    units_before_.reserve(text.size() / block + 1);
    std::uint32_t units = 0;
    // at runs up to text.size() inclusive, so the block holding the end of the text has an entry:
    // 2500 bytes give entries for 0, 1024 and 2048.
    for (std::size_t at = 0; at <= text.size(); at += block) {
        units_before_.push_back(units);
        units += utf16_column(text, at, at + block);
    }
}

std::uint32_t ColumnIndex::units_before(std::string_view text, std::size_t at) const {
    // index * block <= at, so less than one block is scanned. at never exceeds text.size() because
    // column() clamps it, which keeps index in range.
    const std::size_t index = at / block;
    return units_before_[index] + utf16_column(text, index * block, at);
}

std::uint32_t ColumnIndex::column(std::string_view text, std::size_t start, std::size_t byte) const {
    const std::size_t end = std::min(byte, text.size());
    start = std::min(start, end);
    // Spans of at most two blocks are scanned directly, as are all spans when no index was built.
    if (units_before_.empty() || end - start <= 2 * block) {
        return utf16_column(text, start, end);
    }
    // Wraparound cancels in the subtraction: true counts 4294967293 and 4294967305 are stored as
    // 4294967293 and 9, and 9 - 4294967293 wraps to 12.
    return units_before(text, end) - units_before(text, start);
}

}  // namespace vesk::support
