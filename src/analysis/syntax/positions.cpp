/*
 * Converts between byte offsets and (line, UTF-16 column) positions over a line-offset table, and
 * finds words by stepping whole identifier characters with the support helpers. Column counts come
 * from the support UTF-8 helpers and the optional column index.
 */
#include "analysis/syntax/positions.hpp"

#include <algorithm>

#include "support/identifier_text.hpp"
#include "support/utf8.hpp"

namespace vesk::analysis {
namespace {

using support::identifier_character_at;
using support::identifier_character_before;
using support::is_utf8_continuation;
using support::line_for_byte;
using support::utf16_units_of_lead;

}  // namespace

Position position_for_byte(std::string_view text, std::span<const std::size_t> offsets, std::size_t byte,
                           const support::ColumnIndex& columns) {
    // After clamping, a line past the table gives a line start of 0.
    byte = std::min(byte, text.size());
    const std::uint32_t line = line_for_byte(offsets, byte);
    const std::size_t line_start = line < offsets.size() ? offsets[line] : 0;
    return Position{line, columns.column(text, line_start, byte)};
}

Range full_text_range(std::string_view text) {
    // The last line starts after the final LF, and the line count is the number of LFs: "a\nbc"
    // ends at (1, 2), and "ab\n" ends at (1, 0).
    const std::size_t last_line_start = text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1;
    const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    return Range{Position{0, 0}, Position{lines, support::utf16_column(text, last_line_start, text.size())}};
}

std::optional<std::size_t> byte_for_position(std::string_view text, std::span<const std::size_t> offsets,
                                             std::uint32_t line, std::uint32_t character) {
    if (line >= offsets.size()) {
        return std::nullopt;
    }
    // Both bounds are clamped to the text, so a stale offset table cannot read past it.
    const std::size_t line_start = std::min(offsets[line], text.size());
    const std::size_t line_end = line + 1 < offsets.size() ? std::min(offsets[line + 1], text.size()) : text.size();
    std::uint32_t units = 0;
    std::size_t i = line_start;
    while (i < line_end) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Returns the first character that starts at or past the wanted column. Units are added
        // per lead byte, so a four-byte character adds 2: column 1 within it passes on and returns
        // the byte after it.
        if (units >= character || c == '\n') {
            return i;
        }
        units += utf16_units_of_lead(c);
        if (c == '\r') {
            return i;  // the column never passes a carriage return
        }
        ++i;
        // Continuation bytes add no units; skipping them keeps i on character starts.
        while (i < line_end && is_utf8_continuation(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
    }
    return line_end;
}

std::optional<ByteSpan> word_span_at(std::string_view text, std::size_t byte) {
    const std::size_t p = std::min(byte, text.size());
    std::size_t start = p;
    // Grows backward, then forward, over whole identifier characters from the clamped byte; an
    // empty run means no word touches it.
    while (const std::size_t length = identifier_character_before(text, start)) {
        start -= length;
    }
    std::size_t end = p;
    while (const std::size_t length = identifier_character_at(text, end)) {
        end += length;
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
        // A match is whole only when no identifier character touches either side. After a whole
        // match the search resumes at its end, so matches never overlap; after a partial one it
        // resumes at j + 1: "ab" in "aab ab" is rejected at 1 and found at 4.
        const bool starts_word = identifier_character_before(text, j) == 0;
        const bool ends_word = identifier_character_at(text, end) == 0;
        if (starts_word && ends_word) {
            spans.push_back(ByteSpan{j, end});
            from = end;
        } else {
            from = j + 1;
        }
    }
    return spans;
}

}  // namespace vesk::analysis
