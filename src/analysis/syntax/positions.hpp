// Conversions between byte offsets in UTF-8 text and editor positions (line, UTF-16 column), on
// the LF-separated lines of support/text_lines.hpp, and the word lookups built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"
#include "support/text_lines.hpp"

namespace vesk::analysis {

// Position of a byte offset (clamped to the text length), using the line table of `text`
// (support::line_offsets) and, for long lines, its column index.
Position position_for_byte(std::string_view text, std::span<const std::size_t> offsets, std::size_t byte,
                           const support::ColumnIndex& columns = {});

// From (0, 0) to the end of the last line.
Range full_text_range(std::string_view text);

// Byte offset of a (line, UTF-16 character) position; absent when the line is beyond the text.
// A column past the line end clamps to the line end, before any CR or LF; a column inside a
// surrogate pair resolves to the byte after that character.
std::optional<std::size_t> byte_for_position(std::string_view text, std::span<const std::size_t> offsets,
                                             std::uint32_t line, std::uint32_t character);

struct ByteSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};

// A word is a run of identifier characters (support/identifier_text.hpp), never part of one
// character. The word at or just before `byte`; absent when no identifier character touches it.
std::optional<ByteSpan> word_span_at(std::string_view text, std::size_t byte);

// Every whole-word occurrence of `word` in `text`, left to right, never overlapping.
std::vector<ByteSpan> whole_word_spans(std::string_view text, std::string_view word);

}  // namespace vesk::analysis
