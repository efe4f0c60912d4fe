// Positions, the line model, classification, URIs and content changes of open documents.
#include <gtest/gtest.h>

#include "lsp/server/text_document.hpp"
#include "lsp/wire/uri.hpp"

namespace vesk::lsp {
namespace {

TEST(CharOffsetForPosition, FollowsTheLineModelAndUtf16) {
    struct Case {
        const char* text;
        std::uint32_t line, character;
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases = {
        {"ab\r\ncd", 0, 2, 2},                 // just before the CR
        {"ab\r\ncd", 0, 3, std::nullopt},      // past the line's content: not clamped
        {"ab\r\ncd", 1, 0, 4},
        {"ab\r\ncd", 1, 2, 6},                 // end of text
        {"ab\r\ncd", 2, 0, std::nullopt},
        {"a\xE2\x80\xA8" "b", 1, 0, 2},       // LINE SEPARATOR ends a line
        {"a\xE2\x80\xA8" "b", 0, 2, 2},       // ...and is walked over like a character
        {"\xF0\x9F\x98\x80x", 0, 1, std::nullopt},  // inside a surrogate pair
        {"\xF0\x9F\x98\x80x", 0, 2, 1},
        {"\xF0\x9F\x98\x80x", 0, 3, 2},
        {"a\rb", 1, 0, 2},                     // a lone CR is a break
        {"a\n", 1, 0, 2},                      // the empty line after a final break
        {"a\n", 1, 1, std::nullopt},
        {"", 0, 0, 0},
        {"\xC3\xA9t\xC3\xA9\nx", 0, 3, 3},     // two-byte characters count once
        {"a\x0B" "b\x0C" "c\xC2\x85" "d", 3, 1, 7},  // VT, FF and NEL end lines too
    };
    for (const auto& test : cases) {
        TextBuffer text{std::string(test.text)};
        EXPECT_EQ(char_offset_for_position(text, test.line, test.character), test.expected)
            << "text " << ::testing::PrintToString(std::string(test.text)) << " at " << test.line << ":" << test.character;
    }
}

// position_for_byte takes byte offsets and splits lines only at LF, so a CR stays in its line's
// content. Columns count UTF-16 units: two for the 4-byte emoji, one for the 2-byte é.
TEST(PositionForByte, CountsUtf16UnitsOnLfLines) {
    struct Case {
        const char* text;
        std::size_t byte;
        Position expected;
    };
    const std::vector<Case> cases = {
        {"ab\ncd", 0, {0, 0}},
        {"ab\ncd", 3, {1, 0}},
        {"ab\ncd", 5, {1, 2}},
        {"ab\ncd", 99, {1, 2}},                  // clamped to the end
        {"\xF0\x9F\x98\x80x\n", 4, {0, 2}},      // astral characters are two units
        {"\xC3\xA9x", 2, {0, 1}},
        {"a\r\nb", 2, {0, 2}},                   // only LF separates lines here
        {"", 0, {0, 0}},
    };
    for (const auto& test : cases) {
        std::string_view text(test.text);
        EXPECT_EQ(position_for_byte(text, line_offsets(text), test.byte), test.expected) << test.text << " @" << test.byte;
    }
    EXPECT_EQ(range_for_byte_span("ab\ncd", 1, 4), (Range{{0, 1}, {1, 1}}));
}

// The .vks and .vkm extensions and the vesk-distribution.json name, in any directory, decide by
// path alone. An extensionless file becomes a shebang script by its first line. An unrecognised
// extension such as .sh follows the language id. An untitled document is a script only for a vesk
// language id.
TEST(ClassifyDocument, PathDecidesBeforeLanguageId) {
    struct Case {
        const char* uri;
        const char* language;
        const char* text;
        DocumentKind expected;
    };
    const std::vector<Case> cases = {
        {"file:///w/a.vks", "plaintext", "", DocumentKind::Script},
        {"file:///w/A.vkm", "plaintext", "", DocumentKind::Module},
        {"file:///w/A.VKM", "plaintext", "", DocumentKind::Other},  // case-sensitive
        {"file:///w/tool", "plaintext", "#!/usr/bin/env vesk\nsay 1", DocumentKind::ShebangScript},
        {"file:///w/tool", "plaintext", "#!/opt/vesk/bin/runner\r\n", DocumentKind::ShebangScript},
        {"file:///w/tool", "plaintext", "#!/bin/sh\n# vesk", DocumentKind::Other},  // only the first line counts
        {"file:///w/tool.sh", "plaintext", "#!/usr/bin/env vesk\n", DocumentKind::Other},
        {"file:///w/tool.sh", "veskscript", "#!/usr/bin/env vesk\n", DocumentKind::Script},
        {"file:///w/tool", "plaintext", "", DocumentKind::Other},
        {"file:///w/vesk-distribution.json", "json", "{}", DocumentKind::DistributionMetadata},
        {"file:///w/sub/vesk-distribution.json", "vesk", "{}", DocumentKind::DistributionMetadata},
        {"untitled:Untitled-1", "vesk", "", DocumentKind::Script},
        {"untitled:Untitled-1", "VeskScript", "", DocumentKind::Script},
        {"untitled:Untitled-1", "plaintext", "", DocumentKind::Other},
        {"file:///w/.vks", "plaintext", "", DocumentKind::Other},  // a dot file has no extension
    };
    for (const auto& test : cases) {
        EXPECT_EQ(classify_document_with_language(test.uri, test.language, test.text), test.expected)
            << test.uri << " " << test.language;
    }
}

TEST(ApplyContentChange, RangedAndFullChanges) {
    DocumentSnapshot snapshot{"file:///w/a.vks", "vesk", 1, TextBuffer(std::string("hello\nworld")), DocumentKind::Script};
    ASSERT_TRUE(apply_content_change(snapshot, {Range{{1, 0}, {1, 5}}, "there"}));
    EXPECT_EQ(snapshot.text.text(), "hello\nthere");
    ASSERT_TRUE(apply_content_change(snapshot, {Range{{0, 5}, {1, 0}}, " "}));
    EXPECT_EQ(snapshot.text.text(), "hello there");
    // A full replacement, then a ranged change that applies to the replaced text.
    ASSERT_TRUE(apply_content_change(snapshot, {std::nullopt, "\xF0\x9F\x98\x80 x"}));
    ASSERT_TRUE(apply_content_change(snapshot, {Range{{0, 3}, {0, 4}}, "yz"}));
    EXPECT_EQ(snapshot.text.text(), "\xF0\x9F\x98\x80 yz");

    // A start after its end fails, with a message that names the document's URI.
    auto failed = apply_content_change(snapshot, {Range{{0, 4}, {0, 2}}, "!"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "invalid change range for file:///w/a.vks");
    EXPECT_EQ(snapshot.text.text(), "\xF0\x9F\x98\x80 yz");  // unchanged by the failure
}

// The kind is recomputed from the new text on each change: inserting a shebang line into an
// extensionless file turns Other into ShebangScript.
TEST(ApplyContentChange, ReclassifiesAfterEachChange) {
    DocumentSnapshot snapshot{"file:///w/tool", "plaintext", 1, TextBuffer(std::string("echo")), DocumentKind::Other};
    ASSERT_TRUE(apply_content_change(snapshot, {Range{{0, 0}, {0, 0}}, "#!/usr/bin/vesk\n"}));
    EXPECT_EQ(snapshot.kind, DocumentKind::ShebangScript);
}

TEST(TextBuffer, EditsMatchACharacterModel) {
    // The model: one UTF-8 string per character.
    const std::vector<std::string> alphabet = {"a", "\n", "\r", "\xC3\xA9", "\xE2\x80\xA8", "\xF0\x9F\x98\x80"};
    std::vector<std::string> model;
    TextBuffer text;
    // A fixed seed makes the 3000 random edits the same on every run, so a failure can be
    // reproduced from its step number.
    unsigned seed = 7;
    auto next = [&](unsigned bound) {
        // A linear congruential step. Shifting out the low 8 bits discards the bits whose cycle is
        // shortest in such generators.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 3000; ++step) {
        std::size_t start = next(static_cast<unsigned>(model.size() + 1));
        // The removed span is at most half of what follows start, so the text drifts rather than
        // being wiped out. start may equal end, giving a pure insertion.
        std::size_t end = start + next(static_cast<unsigned>(model.size() - start + 1)) / 2;
        std::string inserted;
        std::vector<std::string> inserted_chars;
        // Zero to three characters are inserted. Zero with an empty span makes the step a no-op,
        // which must also leave the index intact.
        for (unsigned k = next(4); k > 0; --k) {
            inserted_chars.push_back(alphabet[next(static_cast<unsigned>(alphabet.size()))]);
            inserted += inserted_chars.back();
        }
        text.replace(start, end, inserted);
        model.erase(model.begin() + static_cast<long>(start), model.begin() + static_cast<long>(end));
        model.insert(model.begin() + static_cast<long>(start), inserted_chars.begin(), inserted_chars.end());

        std::string joined;
        std::size_t breaks = 0;
        for (std::size_t i = 0; i < model.size(); ++i) {
            joined += model[i];
            // An LF right after a CR is the tail of a CR LF pair and adds no break, so "\r\n"
            // counts once while "\n\r" counts twice.
            bool crlf_tail = model[i] == "\n" && i > 0 && model[i - 1] == "\r";
            if ((model[i] == "\n" && !crlf_tail) || model[i] == "\r" || model[i] == "\xE2\x80\xA8") ++breaks;
        }
        ASSERT_EQ(text.text(), joined);
        ASSERT_EQ(text.len_chars(), model.size());
        // A text with N breaks has N + 1 lines, so even the empty text has one.
        ASSERT_EQ(text.len_lines(), breaks + 1);
        // The index kept up to date by edits matches one built from scratch.
        TextBuffer fresh{joined};
        for (std::size_t line = 0; line < fresh.len_lines(); ++line) {
            ASSERT_EQ(text.line_to_char(line), fresh.line_to_char(line)) << "step " << step << " line " << line;
        }
        // The bound includes len_chars() itself, so the byte offset of the end position is
        // compared as well.
        for (std::size_t ch = 0; ch <= fresh.len_chars(); ++ch) ASSERT_EQ(text.char_to_byte(ch), fresh.char_to_byte(ch));
    }
}

}  // namespace
}  // namespace vesk::lsp
