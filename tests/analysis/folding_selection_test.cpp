// Folding ranges and selection ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/document.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {

// Prints the kind and the start and end as line:character, so a failing comparison of fold vectors
// is readable. It lives in vesk::analysis rather than the anonymous namespace, so lookup finds it
// beside FoldingRange.
inline void PrintTo(const FoldingRange& fold, std::ostream* out) {
    *out << fold.kind << ' ' << fold.start_line << ':' << fold.start_character << '-' << fold.end_line << ':'
         << fold.end_character;
}

namespace {

using testing::parse_annotated;

// Each expected fold is kind, start line, start character, end line, end character. In the
// parameter case `(` sits at 0:10 and the fold ends at 2:6, just past `)`, while the body runs
// from `{` at 2:7 to 4:1. In the last case the two escaped bytes count as two columns, which puts
// `{` at column 10.
TEST(Folding, MultiLineRegionsAndCommentsFold) {
    struct Case {
        std::string title;
        std::string text;
        std::vector<FoldingRange> expected;
    };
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
        {"columns are in bytes", "say \"\xC3\xA9\", {\n    a: 1\n};\n", {{"region", 0, 10, 2, 1}}},
    };
    for (const Case& c : cases) {
        const auto document = Document::parse("file:///fold.vkm", c.text);
        ASSERT_FALSE(document.has_syntax_errors()) << c.title;
        EXPECT_EQ(document.folding_ranges(), c.expected) << c.title;
    }
}

// The expected ranges are the [[...]] markers in the order they open (outermost first); the
// cursor is ^.
class SelectionRanges : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

// Looks up the byte offset of ^ and collects every containing range from the root. The loop then
// checks that each range lies within the one before it.
TEST_P(SelectionRanges, ListTheContainingNodesOutermostFirst) {
    const auto fixture = parse_annotated(GetParam().second);
    const auto document = Document::parse("file:///select.vkm", fixture.text);
    ASSERT_FALSE(document.has_syntax_errors()) << fixture.text;
    const auto offset = document.byte_for_position(fixture.point());
    ASSERT_TRUE(offset.has_value());
    std::vector<Range> ranges;
    document.collect_selection_ranges(document.tree.root_node(), *offset, ranges);
    EXPECT_EQ(ranges, fixture.ranges);
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        EXPECT_TRUE(ranges[i - 1].start <= ranges[i].start && ranges[i].end <= ranges[i - 1].end)
            << "range " << i << " is not inside its parent";
    }
}

// In the boundary case the cursor sits between `(x)` and `(y)`, and `(x)` is listed, not `(y)`. In
// the same-extent case the file and the statement `value;` share one extent and give a single
// range.
const std::pair<std::string, std::string> selection_cases[] = {
    {"inside_an_identifier",
     "[[[[function f() [[{\n    [[say [[1 + [[va^lue]]]];]]\n}]]]]\n]]"},
    {"on_the_boundary_of_two_siblings_the_first_is_followed",
     "[[[[g := [[[[f[[(x)]]]]^(y)]]]];]]"},
    {"after_punctuation_the_following_node_is_reached",
     "[[[[f[[([[^a]])]]]];]]"},
    {"same_extent_as_the_parent_is_listed_once",
     "[[[[va^lue]];]]"},
    {"outside_every_token_only_the_file", "[[let x := 1;\n^\nlet y := 2;]]"},
};

INSTANTIATE_TEST_SUITE_P(Selection, SelectionRanges, ::testing::ValuesIn(selection_cases),
                         [](const auto& test) { return test.param.first; });

// An offset of 1000 lies past the six-byte text, so not even the root is listed.
TEST(SelectionRanges, AnOffsetOutsideTheNodeGivesNothing) {
    const auto document = Document::parse("file:///select.vkm", "say 1;");
    std::vector<Range> ranges;
    document.collect_selection_ranges(document.tree.root_node(), 1000, ranges);
    EXPECT_TRUE(ranges.empty());
}

}  // namespace
}  // namespace vesk::analysis
