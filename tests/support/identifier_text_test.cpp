// Identifier characters, whole characters at word edges, and simple case folding.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/identifier_text.hpp"
#include "support/utf8.hpp"

namespace vesk::support {
namespace {

// Both sets reach beyond ASCII and the basic plane, so a check limited to ASCII letters, or to
// letters alone, fails here.
TEST(IdentifierCharacters, LettersNumbersAndUnderscoreOfEveryScript) {
    for (const char32_t c : {U'a', U'Z', U'0', U'9', U'_', U'\u00E9', U'\u00DF', U'\u0416', U'\u540D', U'\u00B2',
                             U'\u0663', U'\u2167', U'\U0001D400'}) {
        EXPECT_TRUE(is_identifier_character(c)) << static_cast<std::uint32_t>(c);
    }
    // Punctuation, symbols, spaces and combining marks are not: the grammar's identifiers take only
    // letters, numbers and '_'.
    for (const char32_t c : {U'-', U'$', U' ', U'\u00B7', U'\u00A0', U'\u0301', U'\u2192', U'\U0001F600'}) {
        EXPECT_FALSE(is_identifier_character(c)) << static_cast<std::uint32_t>(c);
    }
    // Starting is narrower than continuing: a letter may start an identifier, but a number, ASCII
    // or not, only continues one.
    EXPECT_TRUE(is_identifier_start(U'\u00C9'));
    EXPECT_FALSE(is_identifier_start(U'\u00B2'));
    EXPECT_FALSE(is_identifier_start(U'7'));
}

// The offsets are: 0 'a', 1–2 a two-byte character, 3–6 a four-byte character, 7 '-', 8 a lone
// lead byte, 9 the end. identifier_character_at gives the byte length of an identifier character
// starting exactly at the offset, else 0. identifier_character_before gives the length of one
// ending exactly there. So before(7) is 4, from the character at 3, and before(9) is 0 because the
// last byte decodes to nothing.
TEST(IdentifierCharacters, WholeCharactersAtAByte) {
    const std::string text = "a\xC3\xA9\xF0\x9D\x90\x80-\xC3";  // a é 𝐀 - and a cut-off sequence
    EXPECT_EQ(identifier_character_at(text, 0), 1u);
    EXPECT_EQ(identifier_character_at(text, 1), 2u);
    EXPECT_EQ(identifier_character_at(text, 2), 0u) << "inside a character";
    EXPECT_EQ(identifier_character_at(text, 3), 4u);
    EXPECT_EQ(identifier_character_at(text, 7), 0u);
    EXPECT_EQ(identifier_character_at(text, 8), 0u) << "invalid UTF-8";
    EXPECT_EQ(identifier_character_at(text, 9), 0u) << "end of text";
    EXPECT_EQ(identifier_character_before(text, 0), 0u);
    EXPECT_EQ(identifier_character_before(text, 1), 1u);
    EXPECT_EQ(identifier_character_before(text, 2), 0u) << "inside a character";
    EXPECT_EQ(identifier_character_before(text, 3), 2u);
    EXPECT_EQ(identifier_character_before(text, 7), 4u);
    EXPECT_EQ(identifier_character_before(text, 8), 0u);
    EXPECT_EQ(identifier_character_before(text, 9), 0u) << "invalid UTF-8";
    // Scanning back over bytes that only ever continue a sequence must not find a character in
    // them.
    EXPECT_EQ(identifier_character_before("\x80\x80\x80\x80", 4), 0u) << "continuation bytes alone";
}

// fold_case maps each character through one-to-one folding, never to several characters. So ß
// stays as it is, and the capital sharp s becomes ß rather than two letters. The Kelvin sign lands
// on ASCII k, and a four-byte letter folds to another four-byte one. Bytes that are not valid
// UTF-8 are copied unchanged.
TEST(CaseFolding, SimpleFoldingOfEveryLetterAsciiLowered) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Hello_World42", "hello_world42"},
        {"\xC3\x89" "CLAIR", "\xC3\xA9" "clair"},             // ÉCLAIR
        {"GR\xC3\x96\xC3\x9F" "E", "gr\xC3\xB6\xC3\x9F" "e"},  // GRÖßE: ß has no simple folding
        {"\xE1\xBA\x9E", "\xC3\x9F"},                          // capital sharp s
        {"\xD0\x96", "\xD0\xB6"},                              // Cyrillic Zhe
        {"\xE2\x84\xAA", "k"},                                 // Kelvin sign
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},              // Deseret, four bytes both
        {"a\xFF" "B", "a\xFF" "b"},                            // invalid bytes stay
        {"", ""},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(fold_case(text), folded) << text;
}

// The scalars sit at and around the points where the encoded length changes, from NUL to U+10FFFF.
// The decoded length must equal the bytes appended, so append_utf8 writes exactly one sequence per
// call.
TEST(Utf8, AppendedScalarsDecodeBack) {
    for (const char32_t c : {U'\0', U'A', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFD', U'\U00010000',
                             U'\U0010FFFF'}) {
        std::string out;
        append_utf8(out, c);
        const Utf8Step step = decode_utf8(out, 0);
        EXPECT_TRUE(step.valid);
        EXPECT_EQ(step.scalar, c);
        EXPECT_EQ(step.length, out.size());
    }
}

}  // namespace
}  // namespace vesk::support
