// The server's copy of an open document's text: UTF-8, indexed by character (Unicode scalar
// value), byte and line, with removal and insertion by character range.
//
// Lines end at every break of support::line_break_length (see support/text_lines.hpp for how
// this line model relates to the analysis'): a text with n breaks has n + 1 lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf8.hpp"

namespace vesk::lsp {

class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    std::size_t len_bytes() const { return text_.size(); }
    std::size_t len_chars() const;
    std::size_t len_lines() const;

    // Character index at which `line` begins; `line` must be below len_lines().
    std::size_t line_to_char(std::size_t line) const;
    // Byte offset of character index `ch` (len_chars() maps to len_bytes()).
    std::size_t char_to_byte(std::size_t ch) const;

    // Removes characters [start, end) and inserts `text` at `start`; indexes must be valid.
    void replace(std::size_t start, std::size_t end, std::string_view text);

private:
    struct LineStart {
        std::size_t byte;
        std::size_t ch;
    };
    void ensure_index() const;
    // Appends the starts of the lines that begin after byte `from` (the start of a line at
    // character `ch`) and before `stop`; with `to_end`, `stop` is the end of the text, a line
    // starting there is appended too and the character count is set.
    void scan_lines(std::size_t from, std::size_t ch, std::size_t stop, bool to_end) const;
    std::size_t line_of_char(std::size_t ch) const;

    std::string text_;
    // Line starts, built on first use and kept up to date by edits.
    mutable std::vector<LineStart> lines_;
    mutable std::size_t chars_ = 0;
    mutable bool indexed_ = false;
};

using support::is_valid_utf8;
using support::utf8_sequence_length;

}  // namespace vesk::lsp
