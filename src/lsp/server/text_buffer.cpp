#include "lsp/server/text_buffer.hpp"

#include <algorithm>

#include "support/text_lines.hpp"

namespace vesk::lsp {

void TextBuffer::scan_lines(std::size_t from, std::size_t ch, std::size_t stop, bool to_end) const {
    for (std::size_t i = from; i < stop;) {
        std::size_t brk = support::line_break_length(text_, i);
        if (brk > 0) {
            i += brk;
            ch += (brk == 2 && text_[i - 1] == '\n') ? 2 : 1;  // CR LF is two characters
            if (i < stop || to_end) lines_.push_back({i, ch});
            continue;
        }
        i += std::min(utf8_sequence_length(static_cast<unsigned char>(text_[i])), text_.size() - i);
        ++ch;
    }
    if (to_end) chars_ = ch;
}

void TextBuffer::ensure_index() const {
    if (indexed_) return;
    lines_.clear();
    lines_.push_back({0, 0});
    scan_lines(0, 0, text_.size(), true);
    indexed_ = true;
}

std::size_t TextBuffer::line_of_char(std::size_t ch) const {
    auto after = std::upper_bound(lines_.begin(), lines_.end(), ch,
                                  [](std::size_t value, const LineStart& start) { return value < start.ch; });
    return static_cast<std::size_t>(after - lines_.begin()) - 1;
}

std::size_t TextBuffer::len_chars() const {
    ensure_index();
    return chars_;
}

std::size_t TextBuffer::len_lines() const {
    ensure_index();
    return lines_.size();
}

std::size_t TextBuffer::line_to_char(std::size_t line) const {
    ensure_index();
    return lines_[line].ch;
}

std::size_t TextBuffer::char_to_byte(std::size_t ch) const {
    ensure_index();
    const LineStart& start = lines_[line_of_char(ch)];
    std::size_t byte = start.byte;
    for (std::size_t k = start.ch; k < ch && byte < text_.size(); ++k) {
        byte += std::min(utf8_sequence_length(static_cast<unsigned char>(text_[byte])), text_.size() - byte);
    }
    return byte;
}

void TextBuffer::replace(std::size_t start, std::size_t end, std::string_view text) {
    ensure_index();
    // From the line before the edit: a CR ending it may join an LF the edit brings next to it.
    const std::size_t first_line = line_of_char(start) == 0 ? 0 : line_of_char(start) - 1;
    const std::size_t last_line = line_of_char(end);
    const std::size_t start_byte = char_to_byte(start);
    const std::size_t end_byte = char_to_byte(end);
    text_.replace(start_byte, end_byte - start_byte, text);

    // Only the lines the edit touches are scanned again; the line starts after them move by the
    // size of the edit. The break that ends the last touched line lies after the edit, so the
    // rescan always ends exactly at the first moved line start.
    std::vector<LineStart> moved(lines_.begin() + static_cast<std::ptrdiff_t>(last_line) + 1, lines_.end());
    const std::size_t old_chars = chars_;
    std::size_t inserted_chars = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8_sequence_length(static_cast<unsigned char>(text[i]))) ++inserted_chars;
    for (auto& line : moved) {
        line.byte = line.byte - (end_byte - start_byte) + text.size();
        line.ch = line.ch - (end - start) + inserted_chars;
    }
    lines_.resize(first_line + 1);
    const std::size_t stop = moved.empty() ? text_.size() : moved.front().byte;
    scan_lines(lines_.back().byte, lines_.back().ch, stop, moved.empty());
    lines_.insert(lines_.end(), moved.begin(), moved.end());
    if (!moved.empty()) chars_ = old_chars - (end - start) + inserted_chars;
}

}  // namespace vesk::lsp
