// How text is cut into lines: the one place that decides it for every layer.
//
// Positions that the analysis computes and the server sends count lines at LF only: a carriage
// return is not a line break (so CR LF ends a line at its LF), and neither is any other
// character. `line_offsets` and `line_for_byte` below are that model, and columns inside such a
// line are counted by `utf16_column`.
//
// The editor's changes to an open document address the lines of the server's text buffer,
// which end at every line break the editor may show: LF, CR LF (one break), a lone CR, VT, FF,
// NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR (`line_break_length`). For text that uses only LF
// or CR LF the two models agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vesk::support {

// Byte offset of the start of every LF-separated line: always starts with 0, then one entry
// after each line feed.
std::vector<std::size_t> line_offsets(std::string_view text);

// The line holding `byte`: an exact hit on a line start gives that line, otherwise the last line
// starting before it. Binary search; never below line 0.
std::uint32_t line_for_byte(std::span<const std::size_t> offsets, std::size_t byte);

// UTF-16 code units in text[start, min(byte, text length)): one per character below U+10000,
// two per character above. Every byte that is not a UTF-8 continuation byte starts a character,
// so malformed text still has a defined column.
std::uint32_t utf16_column(std::string_view text, std::size_t start, std::size_t byte);

// UTF-16 columns on long lines without scanning each line from its start every time: the code
// units before every `block` bytes of the text, kept only when some line is longer than two
// blocks, so that a text of ordinary lines costs nothing. A column is then the difference of two
// such counts, each finished by scanning less than one block; a text of one long line (thousands
// of statements on it) converts every node position in constant time instead of in the length of
// the line.
class ColumnIndex {
public:
    static constexpr std::size_t block = 1024;

    ColumnIndex() = default;
    // For `text`, whose line table is `offsets` (line_offsets).
    ColumnIndex(std::string_view text, std::span<const std::size_t> offsets);

    // utf16_column(text, start, byte) for the text the index was built for.
    [[nodiscard]] std::uint32_t column(std::string_view text, std::size_t start, std::size_t byte) const;
    [[nodiscard]] bool empty() const { return units_before_.empty(); }
    void shrink_to_fit() { units_before_.shrink_to_fit(); }

private:
    // Units before byte `at` of the text, modulo 2^32: a difference of two of them is exact for
    // any column that fits in 32 bits.
    [[nodiscard]] std::uint32_t units_before(std::string_view text, std::size_t at) const;

    std::vector<std::uint32_t> units_before_;  // [k]: units before byte k * block
};

// The editor buffer's model: length in bytes of the line break that starts at `text[at]` (2 for
// CR LF and NEL, 3 for LINE SEPARATOR and PARAGRAPH SEPARATOR), or 0 when none starts there.
// Inline: the buffer asks for every byte it scans.
constexpr std::size_t line_break_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    switch (byte(at)) {
        case 0x0A: case 0x0B: case 0x0C: return 1;
        case 0x0D: return (at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
        case 0xC2: return (at + 1 < text.size() && byte(at + 1) == 0x85) ? 2 : 0;  // NEL
        case 0xE2:  // LINE SEPARATOR, PARAGRAPH SEPARATOR
            if (at + 2 < text.size() && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
                return 3;
            }
            return 0;
        default: return 0;
    }
}

}  // namespace vesk::support
