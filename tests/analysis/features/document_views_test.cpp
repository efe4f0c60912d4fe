// Folding, selection ranges, the outline and the workspace symbol search through the analyzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "analysis/features/folding.hpp"
#include "temp_tree.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

// There are no workspace roots, and the module root points at a directory that is never written,
// so the analyzer sees only documents given to it.
class DocumentViews : public ::testing::Test {
protected:
    test::TempTree tree;
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root() / "no-modules"});
};

// The chain from the innermost range outwards.
std::vector<Range> chain_of(const SelectionRange& innermost) {
    std::vector<Range> chain;
    // The chain follows each parent through get() until it is null, so the innermost range comes
    // first and the outermost last.
    for (const SelectionRange* at = &innermost; at != nullptr; at = at->parent.get()) chain.push_back(at->range);
    return chain;
}

// All three views are empty for a URI that was never upserted.
TEST_F(DocumentViews, UnknownDocumentsHaveNoViews) {
    const Position origin{0, 0};
    EXPECT_TRUE(analyzer.folding_ranges("file:///w/none.vks").empty());
    EXPECT_TRUE(analyzer.selection_ranges("file:///w/none.vks", std::span(&origin, 1)).empty());
    EXPECT_TRUE(analyzer.document_symbols("file:///w/none.vks").empty());
}

TEST_F(DocumentViews, SelectionRangesChainOutwardsAndSkipPositionsBeyondTheText) {
    const auto fixture = testing::parse_annotated("$file[[function f() {\n  say $name[[va^lue]];\n}\n]]");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const std::vector<Position> positions = {fixture.point(), {9, 0}, {0, 0}};
    const auto ranges = analyzer.selection_ranges("file:///w/a.vks", positions);
    // Only two results come back, so a position outside the text is dropped rather than given an
    // empty entry, and ranges[0] belongs to the caret.
    ASSERT_EQ(ranges.size(), 2u) << "the position beyond the last line is left out";
    const auto chain = chain_of(ranges[0]);
    // The innermost range is the identifier under the caret. The outermost is the whole file,
    // final line feed included.
    EXPECT_EQ(chain.front(), fixture.range("name"));
    EXPECT_EQ(chain.back(), fixture.range("file"));
    // Std::adjacent_find finds no two equal neighbours, so each step outwards strictly changes the
    // range.
    EXPECT_TRUE(std::adjacent_find(chain.begin(), chain.end()) == chain.end()) << "no range repeats";
    for (std::size_t i = 1; i < chain.size(); ++i) {
        // Each range contains the one before it, edges included.
        EXPECT_TRUE(chain[i].start <= chain[i - 1].start && chain[i - 1].end <= chain[i].end) << "ranges grow outwards";
    }
}

TEST_F(DocumentViews, FoldingAndOutlineComeFromTheDocument) {
    const std::string text = "/* one\n   two */\nfunction f(x) {\n  return x;\n}\n";
    analyzer.upsert_document("file:///w/a.vks", text);
    // The comment over two lines and the function's block; the one-line parameter list folds nothing.
    EXPECT_EQ(analyzer.folding_ranges("file:///w/a.vks"),
              (std::vector<FoldingRange>{{"comment", 0, 0, 1, 9}, {"region", 2, 14, 4, 1}}));
    struct Outline {
        std::string name;
        SymbolKind kind;
        Range range;
        Range selection_range;
        bool operator==(const Outline&) const = default;
    };
    std::vector<Outline> outline;
    // The outline lists the function, spanning its whole declaration with the name at 2:9–2:10,
    // followed by its parameter x at 2:11–2:12. Every symbol carries the document's URI.
    for (const Symbol& symbol : analyzer.document_symbols("file:///w/a.vks")) {
        EXPECT_EQ(symbol.uri.str(), "file:///w/a.vks");
        outline.push_back({symbol.name, symbol.kind, symbol.range, symbol.selection_range});
    }
    EXPECT_EQ(outline, (std::vector<Outline>{{"f", SymbolKind::Function, {{2, 0}, {4, 1}}, {{2, 9}, {2, 10}}},
                                             {"x", SymbolKind::Parameter, {{2, 11}, {2, 12}}, {{2, 11}, {2, 12}}}}));
}

TEST_F(DocumentViews, WorkspaceSymbolsMatchSubstringsIgnoringCase) {
    analyzer.upsert_document("file:///w/b.vks", "function drawShape() {}\n");
    analyzer.upsert_document("file:///w/a.vks", "class Shape {}\nlet count := 1;\n");
    std::vector<std::string> names;
    // "SHAPE" matches both "Shape" and the inner part of "drawShape", so matching ignores case and
    // is not tied to the start of the name. a.vks's symbol comes first even though b.vks was added
    // first.
    for (const Symbol* symbol : analyzer.workspace_symbols("SHAPE")) names.push_back(symbol->uri + " " + symbol->name);
    EXPECT_EQ(names, (std::vector<std::string>{"file:///w/a.vks Shape", "file:///w/b.vks drawShape"}));
    // An empty query matches all three top-level names: drawShape, Shape and count.
    EXPECT_EQ(analyzer.workspace_symbols("").size(), 3u);
    EXPECT_TRUE(analyzer.workspace_symbols("nothing").empty());
}

TEST_F(DocumentViews, WorkspaceSymbolsFoldTheCaseOfEveryLetter) {
    // The class and the first variable have names with non-ASCII letters written as UTF-8 bytes,
    // spliced with string concatenation.
    analyzer.upsert_document("file:///w/a.vks", "class \xc3\x89" "clair {}\nlet gr\xc3\xb6\xc3\x9f" "e := 1;\nlet x := 2;\n");
    const auto names = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const Symbol* symbol : analyzer.workspace_symbols(query)) out.push_back(symbol->name);
        return out;
    };
    // The lower- and upper-case forms of the accented first letter match each other, in both
    // directions.
    EXPECT_EQ(names("\xc3\xa9" "clair"), std::vector<std::string>{"\xc3\x89" "clair"});
    EXPECT_EQ(names("\xc3\x89" "CLAIR"), std::vector<std::string>{"\xc3\x89" "clair"});
    // A query that is a prefix of the second name matches across case in its non-ASCII letter.
    EXPECT_EQ(names("GR\xc3\x96"), std::vector<std::string>{"gr\xc3\xb6\xc3\x9f" "e"});
    // An unaccented query does not match the accented name.
    EXPECT_TRUE(names("eclair").empty()) << "folding keeps accents";
}

}  // namespace
}  // namespace vesk::analysis
