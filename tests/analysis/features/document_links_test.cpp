// Import links of a document: one per import whose module resolves, in source order.
#include <gtest/gtest.h>

#include "analysis/analyzer.hpp"
#include "analysis/features/document_links.hpp"
#include "support/file_uri.hpp"
#include "testing/annotated.hpp"
#include "temp_tree.hpp"

namespace vesk::analysis {
namespace {

TEST(DocumentLinks, ResolvedImportsInSourceOrder) {
    test::TempTree tree;
    tree.write("ws/modules/Text/Greet.vkm", "function greet() { }\n");
    tree.write("ws/modules/Shapes/Point.vks", "class Point { }\n");
    Analyzer analyzer = Analyzer::with_module_roots({tree / "ws"}, {tree / "ws/modules"});
    const auto fixture = testing::parse_annotated(R"(from $point[[Shapes/Point]] import Point;
from Missing/Thing import nothing;
from $greet[[Text/Greet]] import greet;
)");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);

    const std::vector<DocumentLink> expected = {
        {*support::path_to_uri(tree / "ws/modules/Shapes/Point.vks"), "Open module `Shapes/Point`", fixture.range("point")},
        {*support::path_to_uri(tree / "ws/modules/Text/Greet.vkm"), "Open module `Text/Greet`", fixture.range("greet")},
    };
    EXPECT_EQ(document_links(analyzer, "file:///w/a.vks"), expected);
    EXPECT_TRUE(document_links(analyzer, "file:///w/unknown.vks").empty());
}

}  // namespace
}  // namespace vesk::analysis
