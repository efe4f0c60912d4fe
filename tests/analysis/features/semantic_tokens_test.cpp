// Semantic tokens on annotated fixtures, and the fast per-identifier lookup checked against
// `definition` itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "analysis/features/navigation_rules.hpp"
#include "temp_tree.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

// Each test gets a fresh temporary tree and an analyzer whose only module directory is the tree's
// `modules` folder, so module files written there can be imported.
class SemanticTokens : public ::testing::Test {
protected:
    test::TempTree tree;
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root() / "modules"});
};

std::vector<SemanticToken> references_only(std::vector<SemanticToken> tokens) {
    // `std::erase_if` keeps the remaining tokens in their order, so the reference tokens can be
    // compared position by position.
    std::erase_if(tokens, [](const SemanticToken& token) { return token.is_declaration; });
    return tokens;
}

TEST_F(SemanticTokens, DeclarationsThenResolvedReferences) {
    // $p: parameter, $f: function, $v: variable; the class name used as a type gets no token.
    const auto fixture = parse_annotated(
        "function $fd[[area]]($pd[[side]]) {\n  return $p[[side]] * $p[[side]] + unknown;\n}\n"
        "class $cd[[Box]] { }\nsay $f[[area]](2);\nlet $vd[[b]] := Box;\nsay $v[[b]];\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const auto tokens = analyzer.semantic_tokens("file:///w/a.vks");
    // The expected list puts every declaration first, then every resolved reference, each group in
    // source order. `unknown` resolves to nothing and `Box` is used as a class, so neither gets a
    // reference token.
    const std::vector<SemanticToken> expected = {
        {fixture.range("fd"), SymbolKind::Function, true},
        {fixture.range("pd"), SymbolKind::Parameter, true},
        {fixture.range("cd"), SymbolKind::Class, true},
        {fixture.range("vd"), SymbolKind::Variable, true},
        {fixture.ranges_named("p")[0], SymbolKind::Parameter, false},
        {fixture.ranges_named("p")[1], SymbolKind::Parameter, false},
        {fixture.range("f"), SymbolKind::Function, false},
        {fixture.range("v"), SymbolKind::Variable, false},
    };
    EXPECT_EQ(tokens, expected);
    // A URI that was never upserted gives an empty list, not an error.
    EXPECT_TRUE(analyzer.semantic_tokens("file:///w/unknown.vks").empty());
}

TEST_F(SemanticTokens, ReferencesTakeTheKindOfWhatTheyResolveTo) {
    tree.write("modules/Geo/Shapes.vkm", "let square := 1;\nfunction area(s) { return 1; }\n");
    // A second analyzer with the tree root as a workspace root, so that `Geo/Shapes` resolves to
    // the module written just above.
    Analyzer with_module = Analyzer::with_module_roots({tree.root()}, {tree.root() / "modules"});
    const auto fixture = parse_annotated(
        "from Geo/Shapes import square, area as size;\nfrom Geo/Missing import gone;\n"
        "say $variable[[square]] + $function[[size]](1) + $import[[gone]];\n");
    with_module.upsert_document("file:///w/a.vks", fixture.text);
    const auto references = references_only(with_module.semantic_tokens("file:///w/a.vks"));
    // `square` takes the module variable's kind, `size` follows the alias to the function `area`,
    // and `gone` comes from a missing module, so it keeps the kind Import.
    EXPECT_EQ(references, (std::vector<SemanticToken>{{fixture.range("variable"), SymbolKind::Variable, false},
                                                      {fixture.range("function"), SymbolKind::Function, false},
                                                      {fixture.range("import"), SymbolKind::Import, false}}));
    // A name declared only in another document resolves there.
    with_module.upsert_document("file:///w/b.vks", "say area;\n");
    EXPECT_EQ(references_only(with_module.semantic_tokens("file:///w/b.vks")),
              (std::vector<SemanticToken>{{{{0, 4}, {0, 8}}, SymbolKind::Function, false}}));
}

// The tokens computed the slow way: `definition` at every value identifier, then the first symbol
// with that name range in the declaring document.
std::vector<SemanticToken> reference_tokens(const Analyzer& analyzer, const std::string& uri) {
    std::vector<SemanticToken> tokens;
    const Document* document = analyzer.document(uri);
    // Only symbols whose name lies on a single line become declaration tokens.
    for (const Symbol& symbol : document->symbols) {
        if (symbol.selection_range.start.line == symbol.selection_range.end.line) {
            tokens.push_back({symbol.selection_range, symbol.kind, true});
        }
    }
    std::vector<Range> ranges;
    // Collects the ranges of every identifier used as a value, starting from the root of the tree.
    document->collect_value_identifier_ranges(document->tree.root_node(), ranges);
    for (const Range& range : ranges) {
        const auto location = analyzer.definition(uri, range.start.line, range.start.character);
        // Skips identifiers that resolve to nothing. Also skips those whose definition is the
        // identifier itself, which are declarations and were already added above.
        if (!location || (location->uri == uri && location->range == range)) continue;
        const Document* declaring = analyzer.document(location->uri);
        // The location may name a document the analyzer does not hold; no token is made for it.
        if (declaring == nullptr) continue;
        // Takes the first symbol whose name range equals the definition's range. If no symbol
        // matches, the identifier gets no token.
        const auto symbol = std::ranges::find(declaring->symbols, location->range, &Symbol::selection_range);
        if (symbol != declaring->symbols.end()) tokens.push_back({range, symbol->kind, false});
    }
    return tokens;
}

TEST_F(SemanticTokens, SameAsDefinitionAtEveryIdentifier) {
    tree.write("modules/Lib/Util.vkm", "function helper(x) { return x; }\nclass Thing { let size := 1; }\n");
    // Both modules declare `helper`; only `Other` declares `shared`, and nothing imports it.
    tree.write("modules/Lib/Other.vkm", "function helper() { }\nlet shared := 1;\n");
    Analyzer workspace = Analyzer::with_module_roots({tree.root()}, {tree.root() / "modules"});
    const std::vector<std::string> texts = {
        "from Lib/Util import helper, Thing as T;\nfunction f(a, b) {\n  let c := a + b;\n  {\n"
        "    let a := c;\n    say a, helper(a), T, shared, nowhere;\n  }\n  return [a, b, c];\n}\n"
        "say f(1, 2), x; let x := 3; say x;\nclass K extends Thing { method m(self, v) { return v + size; } }\n",
        "function outer(n) {\n  let g := fn (m) => m + n;\n  for (let i in [1, 2]) { say g(i), i; }\n"
        "  try { die 1; } catch (e) { say e; }\n  return outer;\n}\nsay outer(helper);\n",
        "let a := 1;\nfunction a() { }\nsay a; say shared; say helper;\n",
    };
    std::size_t references = 0;
    for (const std::string& text : texts) {
        // The whole text and every prefix cut at a line end: broken texts too.
        for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
            // The same prefix goes to both URIs, so names can resolve across the two documents.
            for (const std::string& uri : {std::string("file:///w/a.vks"), std::string("file:///w/b.vks")}) {
                workspace.upsert_document(uri, text.substr(0, end + 1));
            }
            const auto tokens = workspace.semantic_tokens("file:///w/a.vks");
            // On a mismatch, the prefix is printed so the failing text can be seen.
            EXPECT_EQ(tokens, reference_tokens(workspace, "file:///w/a.vks")) << text.substr(0, end + 1);
            references += references_only(tokens).size();
        }
    }
    workspace.remove_document("file:///w/b.vks");
    // After `b.vks` is removed, the fast tokens must still agree with the slow ones.
    EXPECT_EQ(workspace.semantic_tokens("file:///w/a.vks"), reference_tokens(workspace, "file:///w/a.vks"));
    // Makes sure the comparisons saw many references and did not pass trivially on empty lists.
    EXPECT_GT(references, 50U);
}

// The indexed lookup of the visible declaration gives what the scan over every declaration of the
// name gives, at every position of texts with many declarations of one name: unscoped ones,
// parameters, nested and touching scopes, and locals declared after the position.
TEST(VisibleDeclarations, FindWhatTheScanFindsAtEveryPosition) {
    std::string many;
    for (int i = 0; i < 40; ++i) {
        // Every `v` on this line shadows another: the function, its parameter, a local, a local in
        // a block, and a lambda parameter.
        many += "function v(v) { let v := v; { let v := 2; say v; } return fn (v) => v; }";
        // A newline follows only every third function, so most lines hold several functions next
        // to each other.
        many += i % 3 == 0 ? "\n" : " ";
        // For `i` equal to 0, 7, 14, 21, 28 and 35, this appends unscoped declarations of `v` in a
        // `let`, a `for` binding and a `catch` clause.
        if (i % 7 == 0) many += "let v := 1;\nfor (let v in [v]) { say v; }\ntry { } catch (v) { say v; }\n";
    }
    const std::vector<std::string> texts = {
        many,
        "function a(x){return x;}function b(x){return x;}\nfunction c(x) {\n  say x;\n  let x := 1;\n  say x;\n}\n",
        "let x := 1;\nlet x := 2;\nfunction f() { let x := 3; { let x := 4; } say x; }\nsay x;\n",
    };
    for (const std::string& text : texts) {
        const Document document = Document::parse("file:///visible.vks", text);
        std::map<std::string, std::vector<const Symbol*>> by_name;
        // The pointers point into `document.symbols`. They stay valid because the document is not
        // changed afterward.
        for (const Symbol& symbol : document.symbols) by_name[symbol.name].push_back(&symbol);
        for (const auto& [name, candidates] : by_name) {
            const VisibleDeclarations visible(candidates);
            // Scans one line past the last line, and characters 0 to 199, so positions past the
            // end of the text are checked too.
            for (std::uint32_t line = 0; line <= document.full_range().end.line + 1; ++line) {
                for (std::uint32_t character = 0; character < 200; ++character) {
                    const Position at{line, character};
                    // `ASSERT_EQ` stops the test at the first mismatch instead of reporting every
                    // failing position.
                    ASSERT_EQ(visible.best(at), best_visible_declaration(candidates, at))
                        << name << " at " << line << ":" << character << " in\n" << text;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vesk::analysis
