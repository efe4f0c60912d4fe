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

class DocumentViews : public ::testing::Test {
protected:
    test::TempTree tree;
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root() / "no-modules"});
};

// The chain from the innermost range outwards.
std::vector<Range> chain_of(const SelectionRange& innermost) {
    std::vector<Range> chain;
    for (const SelectionRange* at = &innermost; at != nullptr; at = at->parent.get()) chain.push_back(at->range);
    return chain;
}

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
    ASSERT_EQ(ranges.size(), 2u) << "the position beyond the last line is left out";
    const auto chain = chain_of(ranges[0]);
    EXPECT_EQ(chain.front(), fixture.range("name"));
    EXPECT_EQ(chain.back(), fixture.range("file"));
    EXPECT_TRUE(std::adjacent_find(chain.begin(), chain.end()) == chain.end()) << "no range repeats";
    for (std::size_t i = 1; i < chain.size(); ++i) {
        EXPECT_TRUE(chain[i].start <= chain[i - 1].start && chain[i - 1].end <= chain[i].end) << "ranges grow outwards";
    }
}

TEST_F(DocumentViews, FoldingAndOutlineComeFromTheDocument) {
    const std::string text = "/* one\n   two */\nfunction f(x) {\n  return x;\n}\n";
    analyzer.upsert_document("file:///w/a.vks", text);
    const Document* document = analyzer.document("file:///w/a.vks");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(analyzer.folding_ranges("file:///w/a.vks"), folding_ranges(*document));
    EXPECT_FALSE(analyzer.folding_ranges("file:///w/a.vks").empty());
    EXPECT_TRUE(std::ranges::equal(analyzer.document_symbols("file:///w/a.vks"), document->symbols));
}

TEST_F(DocumentViews, WorkspaceSymbolsMatchSubstringsIgnoringCase) {
    analyzer.upsert_document("file:///w/b.vks", "function drawShape() {}\n");
    analyzer.upsert_document("file:///w/a.vks", "class Shape {}\nlet count := 1;\n");
    std::vector<std::string> names;
    for (const Symbol* symbol : analyzer.workspace_symbols("SHAPE")) names.push_back(symbol->uri + " " + symbol->name);
    EXPECT_EQ(names, (std::vector<std::string>{"file:///w/a.vks Shape", "file:///w/b.vks drawShape"}));
    EXPECT_EQ(analyzer.workspace_symbols("").size(), 3u);
    EXPECT_TRUE(analyzer.workspace_symbols("nothing").empty());
}

TEST_F(DocumentViews, WorkspaceSymbolsFoldTheCaseOfEveryLetter) {
    analyzer.upsert_document("file:///w/a.vks", "class \xc3\x89" "clair {}\nlet gr\xc3\xb6\xc3\x9f" "e := 1;\nlet x := 2;\n");
    const auto names = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const Symbol* symbol : analyzer.workspace_symbols(query)) out.push_back(symbol->name);
        return out;
    };
    EXPECT_EQ(names("\xc3\xa9" "clair"), std::vector<std::string>{"\xc3\x89" "clair"});
    EXPECT_EQ(names("\xc3\x89" "CLAIR"), std::vector<std::string>{"\xc3\x89" "clair"});
    EXPECT_EQ(names("GR\xc3\x96"), std::vector<std::string>{"gr\xc3\xb6\xc3\x9f" "e"});
    EXPECT_TRUE(names("eclair").empty()) << "folding keeps accents";
}

// Texts nested far deeper than any person writes, one kind of nesting each: every query walks
// them without recursion (which used to exhaust the stack: the selection chain and its parse ran
// out of it at this depth under the sanitizers) and the answers that nest stop at the bound.
TEST_F(DocumentViews, DeeplyNestedTextsAnswerEveryQueryWithinTheDepthBound) {
    constexpr std::size_t depth = 100000;
    const auto repeated = [](std::string_view piece, std::size_t times) {
        std::string text;
        text.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    struct Case {
        std::string name;
        std::string text;
        Position inside;     // the innermost name
        std::size_t folds;   // folding ranges expected
    };
    const std::vector<Case> cases = {
        {"parentheses, one per line", "let x := " + repeated("(\n", depth) + "y" + repeated(")", depth) + ";\n",
         Position{static_cast<std::uint32_t>(depth), 0}, 0},
        {"parentheses on one line", "let x := " + repeated("(", depth) + "y" + repeated(")", depth) + ";\n",
         Position{0, static_cast<std::uint32_t>(9 + depth)}, 0},
        {"blocks, one per line", "function f() " + repeated("{\n", depth) + "say y;" + repeated("}\n", depth),
         Position{static_cast<std::uint32_t>(depth), 4}, max_nesting_depth},
        {"list literals", "let x := " + repeated("[", depth) + "y" + repeated("]", depth) + ";\n",
         Position{0, static_cast<std::uint32_t>(9 + depth)}, 0},
        {"binary operators", "let s := y" + repeated(" + 1", depth) + ";\n", Position{0, 9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uri = "file:///w/deep.vks";
        analyzer.upsert_document(uri, c.text);
        const auto selections = analyzer.selection_ranges(uri, std::span(&c.inside, 1));
        ASSERT_EQ(selections.size(), 1u);
        const auto chain = chain_of(selections[0]);
        EXPECT_EQ(chain.size(), max_nesting_depth) << "the innermost ranges around the cursor";
        EXPECT_EQ(chain.front(), (Range{c.inside, Position{c.inside.line, c.inside.character + 1}}));
        for (std::size_t i = 1; i < chain.size(); ++i) {
            ASSERT_TRUE(chain[i].start <= chain[i - 1].start && chain[i - 1].end <= chain[i].end);
            ASSERT_NE(chain[i], chain[i - 1]);
        }
        EXPECT_EQ(analyzer.folding_ranges(uri).size(), c.folds);
        (void)analyzer.semantic_tokens(uri);
        (void)analyzer.hover(uri, c.inside.line, c.inside.character);
        (void)analyzer.definition(uri, c.inside.line, c.inside.character);
        (void)analyzer.references(uri, c.inside.line, c.inside.character, true);
        (void)analyzer.completions(uri, c.inside.line, c.inside.character);
        (void)analyzer.signature_help(uri, c.inside.line, c.inside.character);
        (void)analyzer.inlay_hints(uri, Range{{0, 0}, c.inside});
        (void)analyzer.prepare_call_hierarchy(uri, c.inside.line, c.inside.character);
        (void)analyzer.prepare_type_hierarchy(uri, c.inside.line, c.inside.character);
        (void)analyzer.diagnostics(uri);
    }
}

}  // namespace
}  // namespace vesk::analysis
