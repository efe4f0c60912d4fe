// The annotated-fixture helper used by the analysis and protocol tests.
#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/annotated.hpp"

namespace vesk::testing {
namespace {

using analysis::Position;
using analysis::Range;

TEST(Annotated, RemovesMarkersAndRecordsPositionsInUtf16Units) {
    // The four-byte UTF-8 character counts as two UTF-16 units, so the `tip` point after it lands
    // at character 2, not at its byte offset 4.
    const auto fixture = parse_annotated("a^b\n\xF0\x9F\x98\x80$tip^[[x\n$name[[y]]]]z");
    EXPECT_EQ(fixture.text, "ab\n\xF0\x9F\x98\x80x\nyz");
    EXPECT_EQ(fixture.point(), (Position{0, 1}));
    EXPECT_EQ(fixture.point("tip"), (Position{1, 2}));
    // The unnamed range opens before `x` and is closed by the last `]]` after `y`, so it crosses
    // the line break and encloses the named range.
    EXPECT_EQ(fixture.range(), (Range{{1, 2}, {2, 1}}));
    EXPECT_EQ(fixture.range("name"), (Range{{2, 0}, {2, 1}}));
}

TEST(Annotated, KeepsVeskScriptThatLooksLikeMarkers) {
    // `${`, a `]]` with no `[[` before it, and `$` followed by a space or a digit all stay in the
    // text as written.
    const auto fixture = parse_annotated("let s := `${a}`; x[y[1]]; $ $1");
    EXPECT_EQ(fixture.text, "let s := `${a}`; x[y[1]]; $ $1");
    EXPECT_TRUE(fixture.points.empty());
    EXPECT_TRUE(fixture.ranges.empty());
}

TEST(Annotated, OrdersUnnamedRangesByTheirOpeningMarker) {
    // The text becomes "a b c"; the outer range opens first but closes last, and still comes
    // first.
    const auto fixture = parse_annotated("[[a [[b]] [[c]]]]");
    ASSERT_EQ(fixture.ranges.size(), 3U);
    EXPECT_EQ(fixture.ranges[0], (Range{{0, 0}, {0, 5}}));
    EXPECT_EQ(fixture.ranges[1], (Range{{0, 2}, {0, 3}}));
    EXPECT_EQ(fixture.ranges[2], (Range{{0, 4}, {0, 5}}));
}

TEST(Annotated, RejectsMalformedAnnotations) {
    EXPECT_THROW(parse_annotated("[[a"), std::invalid_argument);
    EXPECT_THROW(parse_annotated("$p^ $p^"), std::invalid_argument);
    // Parsing succeeds here; point() throws only when called, because two unnamed points leave no
    // single answer.
    EXPECT_THROW((void)parse_annotated("a^ b^").point(), std::invalid_argument);
    EXPECT_THROW((void)parse_annotated("a").range("missing"), std::invalid_argument);
}

}  // namespace
}  // namespace vesk::testing
