// Positions of documents and word lookups.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/positions.hpp"
#include "support/text_lines.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

Document parse_text(std::string text) { return Document::parse("file:///test.vkm", std::move(text)); }

TEST(FullRange, EndsAtTheEndOfTheLastLineInUtf16Units) {
    struct Case {
        std::string text;
        Range expected;
    };
    const std::vector<Case> cases = {
        {"", {{0, 0}, {0, 0}}},
        {"a\n", {{0, 0}, {1, 0}}},
        {"ab\n\xF0\x9F\x98\x80x", {{0, 0}, {1, 3}}},  // an emoji counts two units
        {"a\r\nb\r", {{0, 0}, {1, 2}}},                // a trailing CR is a character
        {"\xC3\xA9t\xC3\xA9", {{0, 0}, {0, 3}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(full_text_range(text), expected) << text;
        EXPECT_EQ(parse_text(text).full_range(), expected) << text;
    }
}

TEST(ByteForPosition, ConvertsUtf16ColumnsAndClampsAtTheLineEnd) {
    struct Case {
        std::string text;
        std::uint32_t line;
        std::uint32_t character;
        std::optional<std::size_t> expected;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::vector<Case> cases = {
        {"abc", 0, 0, 0},
        {"abc", 0, 2, 2},
        {"abc", 0, 9, 3},                     // past the end of the last line
        {"abc\ndef", 0, 9, 3},                // stops before the line feed
        {"abc\ndef", 1, 1, 5},
        {"abc\ndef", 2, 0, std::nullopt},     // no such line
        {"ab\r\ncd", 0, 9, 2},                // never passes a carriage return
        {"ab\r\ncd", 0, 2, 2},
        {"ab\r\ncd", 1, 2, 6},
        {emoji + "x", 0, 1, 4},               // inside the surrogate pair: after the character
        {emoji + "x", 0, 2, 4},
        {emoji + "x", 0, 3, 5},
        {"\xC3\xA9x", 0, 1, 2},
        {"", 0, 0, 0},
        {"a\n", 1, 5, 2},                     // the empty last line after a trailing newline
    };
    for (const auto& [text, line, character, expected] : cases) {
        EXPECT_EQ(parse_text(text).byte_for_position(line, character), expected)
            << "'" << text << "' at " << line << ":" << character;
    }
}

TEST(WordAt, FindsTheWordAtOrJustBeforeTheCursor) {
    struct Case {
        std::string annotated;  // ^ marks the cursor
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"foo^ bar", "foo"},          // right after the word
        {"foo ^bar", "bar"},
        {"foo b^ar", "bar"},
        {"foo bar^", "bar"},
        {"foo ^ bar", std::nullopt},  // between spaces
        {"^", std::nullopt},
        {"a_b2^;", "a_b2"},
        {"x := caf\xC3\xA9^;", "caf\xC3\xA9"},       // letters of every script belong to words
        {"x := caf\xC3\xA9^s;", "caf\xC3\xA9s"},
        {"x := caf^\xC3\xA9s;", "caf\xC3\xA9s"},
        {"x\xC2\xB2^ := 1;", "x\xC2\xB2"},            // and numbers
        {"a\xC2\xB7^b", "b"},                          // a middle dot is no part of one
        {"\xE5\x90\x8D^", "\xE5\x90\x8D"},
        {"\xF0\x9F\x98\x80 na^me", "name"},          // columns in UTF-16 units
        {"line1\r\nsecond^\r\n", "second"},
        {"ab^\r\n", "ab"},
    };
    for (const auto& [annotated, expected] : cases) {
        const auto fixture = parse_annotated(annotated);
        const auto document = parse_text(fixture.text);
        EXPECT_EQ(document.word_at(fixture.point().line, fixture.point().character), expected) << annotated;
    }
}

TEST(WordAt, IsAbsentBeyondTheLastLine) {
    const auto document = parse_text("foo\n");
    EXPECT_EQ(document.word_at(2, 0), std::nullopt);
    EXPECT_EQ(document.word_range(2, 0), std::nullopt);
}

TEST(WordRange, CoversTheWordInUtf16Units) {
    const std::vector<std::string> cases = {
        "let [[na^me]] := 1;",
        "\xF0\x9F\x98\x80 [[name]]^",
        "say 'x';\r\n[[ab^c]]\r\n",
        "s := \"\xC3\xA9\" + [[^value]];",
    };
    for (const auto& annotated : cases) {
        const auto fixture = parse_annotated(annotated);
        const auto document = parse_text(fixture.text);
        EXPECT_EQ(document.word_range(fixture.point().line, fixture.point().character), fixture.range()) << annotated;
    }
}

TEST(WordRanges, MatchWholeWordsOnlyByteForByte) {
    struct Case {
        std::string annotated;
        std::string word;
    };
    const std::vector<Case> cases = {
        {"[[a]] ab a_b [[a]]", "a"},
        {"[[count]] := [[count]] + recount + count2;\n// [[count]] in a comment too", "count"},
        {"'\xF0\x9F\x98\x80' [[x]]\r\n[[x]]\r\n", "x"},
        {"aaaa", "aa"},                  // never overlapping, never part of a longer word
        {"[[aa]].[[aa]]", "aa"},
        {"caf\xC3\xA9 [[caf]] \xC3\xA9" "caf", "caf"},  // never part of a longer name, whatever its script
        {"[[caf\xC3\xA9]] caf\xC3\xA9s [[caf\xC3\xA9]]\xC2\xB7", "caf\xC3\xA9"},
    };
    for (const auto& [annotated, word] : cases) {
        const auto fixture = parse_annotated(annotated);
        const auto document = parse_text(fixture.text);
        EXPECT_EQ(document.word_ranges(word), fixture.ranges) << annotated;
    }
    EXPECT_TRUE(parse_text("a b").word_ranges("").empty());
}

// Every position a document hands out on a long line (symbols, syntax errors, word ranges) is the
// column a scan from the line start gives: statements with characters of every UTF-16 width, one
// line of them and one statement per line, on a line long enough that its columns are indexed.
TEST(LongLines, PositionsAreThoseOfAScanFromTheLineStart) {
    const auto statements = [](std::string_view separator) {
        std::string text;
        for (int i = 0; i < 400; ++i) {
            text += "let v\xC3\xA9" + std::to_string(i) + " := \"\xF0\x9F\x98\x80\" _ w; ";
            if (i % 50 == 7) text += "let := ; ";  // a syntax error now and then
            text += separator;
        }
        return text;
    };
    for (const std::string& text : {statements(""), statements("\n"), "x\n" + statements("  ")}) {
        const Document document = Document::parse("file:///long.vks", text);
        const auto expected = [&](std::size_t byte) {
            const std::uint32_t line = support::line_for_byte(document.line_offsets, byte);
            return Position{line, support::utf16_column(text, document.line_offsets[line], byte)};
        };
        EXPECT_GT(document.symbols.size(), 300U);
        for (const Symbol& symbol : document.symbols) {
            const auto start = document.byte_for_position(symbol.selection_range.start);
            ASSERT_TRUE(start.has_value());
            ASSERT_EQ(text.substr(*start, symbol.name.size()), symbol.name);
            ASSERT_EQ(symbol.selection_range.start, expected(*start));
            ASSERT_EQ(symbol.selection_range.end, expected(*start + symbol.name.size()));
        }
        EXPECT_FALSE(document.diagnostics.empty());
        for (const Diagnostic& diagnostic : document.diagnostics) {
            const auto start = document.byte_for_position(diagnostic.range.start);
            ASSERT_TRUE(start.has_value());
            EXPECT_EQ(diagnostic.range.start, expected(*start));
        }
        const auto words = document.word_ranges("w");
        const auto spans = whole_word_spans(text, "w");
        ASSERT_EQ(words.size(), spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(words[i], (Range{expected(spans[i].start), expected(spans[i].end)}));
        }
    }
}

}  // namespace
}  // namespace vesk::analysis
