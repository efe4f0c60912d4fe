// Decoding UTF-8: validity, lossy conversion and counting.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/utf8.hpp"

namespace vesk::support {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

TEST(ValidUtf8, EveryCharacterFormAtEveryOffsetOfAnAsciiRun) {
    // ASCII is checked several bytes at a time; a bad sequence must be found wherever it starts.
    struct Case {
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a", true},
        {"\xC3\xA9", true},          // two bytes
        {"\xE2\x82\xAC", true},      // three bytes
        {"\xF0\x9F\x98\x80", true},  // four bytes
        {"\x80", false},              // lone continuation byte
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
        {std::string(1, '\0'), true},
    };
    for (const Case& c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (const std::size_t after : {0, 1, 7, 8, 9}) {
                const std::string text = std::string(before, 'x') + c.bytes + std::string(after, 'y');
                EXPECT_EQ(is_valid_utf8(text), c.valid) << before << " bytes, then case " << &c - cases.data();
            }
        }
    }
    EXPECT_TRUE(is_valid_utf8(""));
}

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
    for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_lossy(bytes), text) << bytes;
}

TEST(UnicodeText, ScalarsAreCountedNotBytes) {
    EXPECT_EQ(unicode_scalar_count("a\xF0\x9F\x98\x80\xC3\xA9"), 3U);
    EXPECT_EQ(unicode_scalar_count(""), 0U);
}

TEST(DecodeUtf8, GivesTheScalarOrTheMaximalInvalidPrefix) {
    struct Case {
        std::string bytes;
        Utf8Step step;
    };
    const std::vector<Case> cases = {
        {"A", {U'A', 1, true}},
        {"\xC3\xA9", {U'\u00E9', 2, true}},
        {"\xE2\x82\xAC", {U'\u20AC', 3, true}},
        {"\xF0\x9F\x98\x80", {U'\U0001F600', 4, true}},
        {"\xE2\x82" "x", {0, 2, false}},  // broken after two bytes
        {"\xE0\x80\x80", {0, 1, false}},  // overlong: the second byte is already wrong
        {"\xC1\xBF", {0, 1, false}},
    };
    for (const Case& c : cases) {
        const Utf8Step step = decode_utf8(c.bytes, 0);
        EXPECT_EQ(step.valid, c.step.valid) << c.bytes;
        EXPECT_EQ(step.length, c.step.length) << c.bytes;
        if (c.step.valid) {
            EXPECT_EQ(step.scalar, c.step.scalar) << c.bytes;
        }
    }
}

}  // namespace
}  // namespace vesk::support
