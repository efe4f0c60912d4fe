// The text helpers behind tool output: lines and numbers.
#include <gtest/gtest.h>

#include "toolchain/text.hpp"

namespace vesk::toolchain {
namespace {

// Empty input gives no lines, and a final line feed adds no empty line. One carriage return is
// dropped before each line feed and at the very end, so "a\r\r\nb" keeps the first of the two.
TEST(SplitLines, DropsCarriageReturnsBeforeLineFeeds) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a"), Lines{"a"});
    EXPECT_EQ(split_lines("a\n"), Lines{"a"});
    EXPECT_EQ(split_lines("a\r\n\nb\r"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\r\r\nb"), (Lines{"a\r", "b"}));
}

// Leading zeros are allowed, and 18446744073709551615, the largest 64-bit unsigned value, is
// accepted. One more than that, a minus, a doubled or lone plus, and any space or letter all give
// nullopt.
TEST(ParseUnsigned, AcceptsDigitsWithAnOptionalPlus) {
    EXPECT_EQ(parse_unsigned("0"), 0U);
    EXPECT_EQ(parse_unsigned("+42"), 42U);
    EXPECT_EQ(parse_unsigned("007"), 7U);
    EXPECT_EQ(parse_unsigned("18446744073709551615"), 18446744073709551615ULL);
    for (const char* bad : {"", "+", "-1", "++1", " 1", "1 ", "1a", "18446744073709551616", "99999999999999999999"}) {
        EXPECT_EQ(parse_unsigned(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace vesk::toolchain
