// Selection ranges.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/features/selection.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

// The expected ranges are the [[...]] markers in the order they open (outermost first); the
// cursor is ^.
class SelectionRanges : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

// Checks collect_selection_ranges, which fills a list with the ranges of the nodes around a byte
// offset, outermost first, starting from the node it is given. Each fixture is parsed as a
// Document, must parse without syntax errors, and has its cursor turned into a byte offset before
// the call. The result must equal the fixture's [[...]] markers in opening order, and each range
// must lie inside the one before it.
TEST_P(SelectionRanges, ListTheContainingNodesOutermostFirst) {
    const auto fixture = parse_annotated(GetParam().second);
    const auto document = Document::parse("file:///select.vkm", fixture.text);
    ASSERT_FALSE(document.has_syntax_errors()) << fixture.text;
    const auto offset = document.byte_for_position(fixture.point());
    ASSERT_TRUE(offset.has_value());
    std::vector<Range> ranges;
    collect_selection_ranges(document, document.tree.root_node(), *offset, ranges);
    EXPECT_EQ(ranges, fixture.ranges);
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        EXPECT_TRUE(ranges[i - 1].start <= ranges[i].start && ranges[i].end <= ranges[i - 1].end)
            << "range " << i << " is not inside its parent";
    }
}

// In the sibling case the cursor sits right after the (x) argument list, so the ranges reach the
// call f(x) but not (y).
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

TEST(SelectionRanges, AnOffsetOutsideTheNodeGivesNothing) {
    const auto document = Document::parse("file:///select.vkm", "say 1;");
    std::vector<Range> ranges;
    // 1000 lies past the end of the six-byte text, so no node contains it.
    collect_selection_ranges(document, document.tree.root_node(), 1000, ranges);
    EXPECT_TRUE(ranges.empty());
}

}  // namespace
}  // namespace vesk::analysis
