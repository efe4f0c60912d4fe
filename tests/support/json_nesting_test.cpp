// The nesting depth of JSON texts, found without parsing them.
#include <gtest/gtest.h>

#include <string>

#include "support/json_nesting.hpp"

namespace vesk::support {
namespace {

TEST(JsonNesting, CountsArraysAndObjectsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool exceeds;
    };
    const std::vector<Case> cases = {
        {"[]", 1, false},
        {"[[]]", 1, true},
        {R"({"a":[{}]})", 3, false},
        {R"({"a":[{}]})", 2, true},
        // Closing brackets bring the depth down: siblings do not add up.
        {"[[],[],[]]", 2, false},
        // Brackets in strings, also after an escaped quote and an escaped backslash.
        {R"(["[[[[", "\"[[[[", "\\", "]"])", 1, false},
        {R"(["\\"[[])", 2, true},
        {"\"[[[[\"", 0, false},
        {"3", 0, false},
        // Unbalanced closers never make the depth wrap around.
        {"]]]][[", 2, false},
        {std::string(300000, '['), max_json_nesting, true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(json_nesting_exceeds(test.text, test.limit), test.exceeds) << test.text.substr(0, 40) << " / " << test.limit;
    }
}

}  // namespace
}  // namespace vesk::support
