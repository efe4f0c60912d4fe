// Folding ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/features/folding.hpp"

namespace vesk::analysis {

// This sits in vesk::analysis rather than the unnamed namespace, so gtest finds it by
// argument-dependent lookup and prints a fold as kind start-end.
inline void PrintTo(const FoldingRange& fold, std::ostream* out) {
    *out << fold.kind << ' ' << fold.start_line << ':' << fold.start_character << '-' << fold.end_line << ':'
         << fold.end_character;
}

namespace {


TEST(Folding, MultiLineRegionsAndCommentsFold) {
    struct Case {
        std::string title;
        std::string text;
        std::vector<FoldingRange> expected;
    };
    // Positions are 0-based lines and characters. For "function f(\n    a,\n    b) {", the
    // parameter list folds from its parenthesis at 0:10 to just past the closing one at 2:6. The
    // body folds from the brace at 2:7.
    const std::vector<Case> cases = {
        {"one-line nodes never fold", "function f(a, b) { say a; }\n/* one line */\nlet d := {a: 1};\n", {}},
        {"parameter list and body",
         "function f(\n    a,\n    b) {\n    say a;\n}\n",
         {{"region", 0, 10, 2, 6}, {"region", 2, 7, 4, 1}}},
        {"two-line block comment folds, line comments do not",
         "/* first\n   second */\n// a\n// b\n",
         {{"comment", 0, 0, 1, 12}}},
        {"class and trait bodies with nested methods",
         "class C {\n    method m() {\n        say 1;\n    }\n}\ntrait T {\n    method n;\n}\n",
         {{"region", 0, 8, 4, 1}, {"region", 1, 15, 3, 5}, {"region", 5, 8, 7, 1}}},
        {"dictionaries and switches fold, lists do not",
         "let d := {\n    a: 1\n};\nlet l := [\n    1\n];\nswitch (d) {\n    default: say 1;\n}\n",
         {{"region", 0, 9, 2, 1}, {"region", 6, 0, 8, 1}}},
        {"columns count UTF-16 units, not bytes",
         "say \"\xC3\xA9\", {\n    a: \"\xF0\x9F\x98\x80\"};\n",
         {{"region", 0, 9, 1, 12}}},
    };
    for (const Case& c : cases) {
        const auto document = Document::parse("file:///fold.vkm", c.text);
        // A syntax error would change the tree, so the case stops before comparing folds.
        ASSERT_FALSE(document.has_syntax_errors()) << c.title;
        EXPECT_EQ(folding_ranges(document), c.expected) << c.title;
    }
}

}  // namespace
}  // namespace vesk::analysis
