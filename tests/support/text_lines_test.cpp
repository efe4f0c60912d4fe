// The line models: LF-separated line tables and UTF-16 columns, and the editor buffer's breaks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/text_lines.hpp"

namespace vesk::support {
namespace {

// Each entry is the byte where a line starts: 0 first, then one past each '\n'. A lone '\r' starts
// no line, so "a\r\nb\rc\n\n" gives 0, 3, 7, 8. A text ending in '\n' has an empty last line, as
// "a\n" gives 2.
TEST(LineOffsets, StartWithZeroAndFollowEveryLineFeedOnly) {
    EXPECT_EQ(line_offsets(""), (std::vector<std::size_t>{0}));
    EXPECT_EQ(line_offsets("a\n"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(line_offsets("a\r\nb\rc\n\n"), (std::vector<std::size_t>{0, 3, 7, 8}));
}

TEST(LineForByte, FindsTheLineHoldingAByte) {
    const auto offsets = line_offsets("ab\ncd\n\nef");  // lines start at 0, 3, 6, 7
    const std::vector<std::pair<std::size_t, std::uint32_t>> cases = {
        {0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {7, 3}, {9, 3}, {100, 3},
    };
    for (const auto& [byte, line] : cases) {
        EXPECT_EQ(line_for_byte(offsets, byte), line) << "byte " << byte;
    }
}

// Columns count UTF-16 units between two bytes. Tracing: 'a' gives 1, the four-byte emoji adds 2
// to reach 3 at byte 5, é adds 1 to reach 4 at byte 7, and z makes 5. An end of 1000 is clamped to
// the 8 bytes of text, so it also gives 5.
TEST(Utf16Column, CountsSurrogatePairsTwiceAndClampsToTheText) {
    const std::string text = "a\xF0\x9F\x98\x80\xC3\xA9z";  // a, emoji, e-acute, z
    EXPECT_EQ(utf16_column(text, 0, 1), 1U);
    EXPECT_EQ(utf16_column(text, 0, 5), 3U);
    EXPECT_EQ(utf16_column(text, 0, 7), 4U);
    EXPECT_EQ(utf16_column(text, 0, 1000), 5U);
    EXPECT_EQ(utf16_column(text, 5, 7), 1U);
}

// The index must answer exactly like a plain utf16_column scan, for every line start and end bytes
// stepping by 7. A line of exactly 2*block bytes is not indexed, while 3*block+1 bytes is. The
// lone continuation byte among the pieces checks that invalid input is counted the same way too.
TEST(ColumnIndex, GivesTheColumnsOfAScanFromTheLineStartOnLinesOfEveryLength) {
    // Characters of one to four bytes, so that block boundaries fall inside characters too.
    const std::vector<std::string> pieces = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", " "};
    const auto long_line = [&](std::size_t bytes, std::size_t step) {
        std::string line;
        // Pieces are added until the line reaches at least `bytes`, so it may run up to three
        // bytes over. Step 5 walks all six pieces in another order, while step 3 alternates only
        // "a" and the four-byte piece.
        for (std::size_t i = 0; line.size() < bytes; i += step) line += pieces[i % pieces.size()];
        return line;
    };
    struct Case {
        std::string name;
        std::string text;
        bool indexed;  // whether a line is long enough for the index to be kept
    };
    const std::vector<Case> cases = {
        {"short lines", "ab\ncd\xF0\x9F\x98\x80\n\nef", false},
        {"one line just short of the index", std::string(2 * ColumnIndex::block, 'x'), false},
        {"one long line", long_line(10 * ColumnIndex::block + 17, 1), true},
        {"a long line among short ones", "a\nbc\n" + long_line(5 * ColumnIndex::block, 5) + "\nz\n", true},
        {"a long last line without a line feed", "x\n" + long_line(3 * ColumnIndex::block + 1, 3), true},
    };
    for (const Case& c : cases) {
        const auto offsets = line_offsets(c.text);
        const ColumnIndex index(c.text, offsets);
        EXPECT_EQ(!index.empty(), c.indexed) << c.name;
        for (const std::size_t start : offsets) {
            // Ends run two bytes past the text to cover clamping. ASSERT_EQ stops at the first
            // mismatch, since these nested loops could otherwise report thousands of failures.
            for (std::size_t byte = start; byte <= c.text.size() + 2; byte += 7) {
                ASSERT_EQ(index.column(c.text, start, byte), utf16_column(c.text, start, byte))
                    << c.name << ": from " << start << " to " << byte;
            }
        }
    }
}

// The result is the byte length of a line break starting at the offset, or 0. CRLF counts as one
// break of 2 bytes. Lone CR, VT, FF, NEL and the line and paragraph separators also count. A
// truncated sequence or a neighbouring character of the same three-byte block gives 0.
TEST(LineBreakLength, TheEditorBufferBreaksAtEveryUnicodeLineBreak) {
    struct Case {
        std::string text;
        std::size_t at;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"a\nb", 1, 1},          {"a\r\nb", 1, 2},   {"a\rb", 1, 1},         {"a\r", 1, 1},
        {"a\vb", 1, 1},          {"a\fb", 1, 1},      {"a\xC2\x85" "b", 1, 2},  // NEL
        {"a\xE2\x80\xA8", 1, 3},  // LINE SEPARATOR
        {"a\xE2\x80\xA9", 1, 3},  // PARAGRAPH SEPARATOR
        {"a\xE2\x80\xAA", 1, 0},  // another character of that block
        {"a\xE2\x80", 1, 0},      // truncated
        {"a\xC2", 1, 0},          {"a\xC2\xA0", 1, 0},  // no-break space
        {"ab", 1, 0},             {"a\tb", 1, 0},
    };
    for (const Case& c : cases) {
        // c refers into cases, so subtracting data() gives the failing case's index.
        EXPECT_EQ(line_break_length(c.text, c.at), c.length) << "case " << &c - cases.data();
    }
}

}  // namespace
}  // namespace vesk::support
