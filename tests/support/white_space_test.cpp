// The White_Space property: trimming and searching.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/white_space.hpp"

namespace vesk::support {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a b \t\r\n", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},          // no-break space, ideographic space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},      // zero-width space is not white space
        {"x\xC3\xA9 ", "x\xC3\xA9"},
        {" \xFF ", "\xFF"},
        {"", ""},
        {" \n ", ""},
        {"\xE3\x80\x80 x y\t\xC2\x85", "x y"},  // ideographic space, NEL
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_unicode_white_space(text), trimmed) << text;
}

TEST(WhiteSpace, ContainsLooksAtWholeCharactersOnly) {
    EXPECT_TRUE(contains_unicode_white_space("a\xE2\x80\xA8" "b"));  // LINE SEPARATOR
    EXPECT_TRUE(contains_unicode_white_space("a b"));
    EXPECT_FALSE(contains_unicode_white_space("a\xE2\x80\x8B" "b"));  // zero-width space
    EXPECT_FALSE(contains_unicode_white_space("\xC2"));               // a truncated NEL
    EXPECT_FALSE(contains_unicode_white_space(""));
}

}  // namespace
}  // namespace vesk::support
