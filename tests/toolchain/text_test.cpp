// The text helpers behind tool output: lossy decoding, trimming, lines and numbers.
#include <gtest/gtest.h>

#include "toolchain/environment.hpp"
#include "toolchain/text.hpp"

namespace vesk::toolchain {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSequence) {
    const std::string r(fffd);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xE2\x82", r},                      // truncated sequence: one replacement
        {"\xE2\x82" "x", r + "x"},
        {"\xF0\x9F\x98", r},
        {"\xC0\xAF", r + r},                  // overlong lead byte, lone continuation
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
        {"\x80\x80", r + r},
        {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_utf8_lossy(bytes), text) << bytes;
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a b \t\r\n", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},          // no-break space, ideographic space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},      // zero-width space is not white space
        {"x\xC3\xA9 ", "x\xC3\xA9"},
        {" \xFF ", "\xFF"},
        {"", ""},
        {" \n ", ""},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim(text), trimmed) << text;
}

TEST(SplitLines, DropsCarriageReturnsBeforeLineFeeds) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a"), Lines{"a"});
    EXPECT_EQ(split_lines("a\n"), Lines{"a"});
    EXPECT_EQ(split_lines("a\r\n\nb\r"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\r\r\nb"), (Lines{"a\r", "b"}));
}

TEST(ParseUnsigned, AcceptsDigitsWithAnOptionalPlus) {
    EXPECT_EQ(parse_unsigned("0"), 0U);
    EXPECT_EQ(parse_unsigned("+42"), 42U);
    EXPECT_EQ(parse_unsigned("007"), 7U);
    EXPECT_EQ(parse_unsigned("18446744073709551615"), 18446744073709551615ULL);
    for (const char* bad : {"", "+", "-1", "++1", " 1", "1 ", "1a", "18446744073709551616", "99999999999999999999"}) {
        EXPECT_EQ(parse_unsigned(bad), std::nullopt) << bad;
    }
}

TEST(SplitPathList, KeepsEmptyEntries) {
    using Entries = std::vector<std::string>;
    EXPECT_EQ(split_path_list(""), Entries{""});
    EXPECT_EQ(split_path_list("/a:/b"), (Entries{"/a", "/b"}));
    EXPECT_EQ(split_path_list(":/a::"), (Entries{"", "/a", "", ""}));
}

}  // namespace
}  // namespace vesk::toolchain
