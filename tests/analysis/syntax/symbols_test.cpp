// Declared symbols: kinds, kind words, name and declaration ranges, and visibility scopes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/syntax/declarations.hpp"
#include "analysis/syntax/document.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

// One expected symbol: its selection range is the range marker named `at`; its scope, when the
// symbol has one, is the range marker named `scope`.
struct Expected {
    std::string name;
    SymbolKind kind;
    // The detail is the kind word stored on the symbol; it follows the declaration's role rather
    // than its keyword, so `let` and `const` both give "variable" and a `let` inside a class gives
    // "field".
    std::string detail;
    std::string at;
    std::string scope;  // empty: no scope
};

struct Case {
    // The title names the generated test through the instantiation's name lambda, so it has to be
    // a valid gtest name of letters, digits and underscores.
    std::string title;
    std::string source;
    std::vector<Expected> symbols;  // all symbols of the document, in order
};

// gtest finds this PrintTo by argument-dependent lookup, so a failing case is printed by its title
// instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.title; }

class CollectedSymbols : public ::testing::TestWithParam<Case> {};

TEST_P(CollectedSymbols, MatchTheDeclarations) {
    const Case& c = GetParam();
    const auto fixture = parse_annotated(c.source);
    const auto document = Document::parse("file:///symbols.vkm", fixture.text);
    // Stopping on a syntax error keeps a broken fixture from showing up as a confusing mismatch in
    // the symbol list.
    ASSERT_FALSE(document.has_syntax_errors()) << fixture.text;

    std::vector<Symbol> expected;
    for (const Expected& e : c.symbols) {
        // Each expected symbol borrows the whole-node range of the actual symbol at the same
        // index, so that range never decides the comparison; when the document has fewer symbols,
        // an empty Symbol fills in and the final comparison fails on the count.
        const Symbol& actual = expected.size() < document.symbols.size() ? document.symbols[expected.size()] : Symbol{};
        expected.push_back(Symbol{
            .name = e.name,
            .uri = "file:///symbols.vkm",
            .detail = e.detail,
            .range = actual.range,  // whole-node ranges are checked separately
            .selection_range = fixture.range(e.at),
            .scope = e.scope.empty() ? std::nullopt : std::optional<Range>(fixture.range(e.scope)),
            .kind = e.kind,
        });
    }
    // Comparing whole vectors checks order and count as well, so an extra, missing or reordered
    // symbol fails here.
    EXPECT_EQ(document.symbols, expected);
}

// Each `$name[[...]]` marker names a range that `at` and `scope` refer to. Parameters scope to the
// whole function or lambda, locals to the innermost enclosing block, and loop and catch variables
// to their body; top-level and class-member symbols have no scope, and destructuring yields none.
const Case symbol_cases[] = {
    {"top_level_variable_has_no_scope", "let $x[[x]] := 1;\nconst $y[[y]] := x;\n",
     {{"x", SymbolKind::Variable, "variable", "x", ""}, {"y", SymbolKind::Variable, "variable", "y", ""}}},
    {"function_parameters_and_locals",
     "$fn[[function $f[[add]]($a[[a]], Number $b[[b]] := 1) $body[[{\n"
     "    let $sum[[sum]] := a + b;\n"
     "    if (sum) $inner[[{\n"
     "        let $t[[t]] := sum;\n"
     "    }]]\n"
     "    return sum;\n"
     "}]]]]\n",
     {{"add", SymbolKind::Function, "function", "f", ""},
      {"a", SymbolKind::Parameter, "parameter", "a", "fn"},
      {"b", SymbolKind::Parameter, "parameter", "b", "fn"},
      {"sum", SymbolKind::Variable, "variable", "sum", "body"},
      {"t", SymbolKind::Variable, "variable", "t", "inner"}}},
    {"lambda_parameters_are_scoped_to_the_lambda",
     "let $g[[g]] := $l1[[fn $p[[p]] -> p]];\nlet $h[[h]] := $l2[[fn ($q[[q]], $r[[r]]) -> { say q; }]];\n",
     {{"g", SymbolKind::Variable, "variable", "g", ""},
      {"p", SymbolKind::Parameter, "parameter", "p", "l1"},
      {"h", SymbolKind::Variable, "variable", "h", ""},
      {"q", SymbolKind::Parameter, "parameter", "q", "l2"},
      {"r", SymbolKind::Parameter, "parameter", "r", "l2"}}},
    {"loop_variable_is_scoped_to_the_loop_body",
     "$fn[[function $f[[each]]($xs[[xs]]) {\n    for (let $i[[item]] in xs) $loop[[{\n        say item;\n    }]]\n}]]\n",
     {{"each", SymbolKind::Function, "function", "f", ""},
      {"xs", SymbolKind::Parameter, "parameter", "xs", "fn"},
      {"item", SymbolKind::Variable, "variable", "i", "loop"}}},
    {"catch_variable_is_scoped_to_the_catch_body",
     "try {\n    risky();\n} catch ($e[[error]]) $body[[{\n    say error;\n}]]\n",
     {{"error", SymbolKind::Variable, "variable", "e", "body"}}},
    {"destructuring_declares_no_symbol", "let {first, second} := pair();\n", {}},
    {"class_members", "class $c[[Point]] extends Base {\n"
                      "    let $x[[x]] with get, set := 0;\n"
                      "    method $m[[norm]]() { return x; }\n"
                      "    static method $p[[later]];\n"
                      "}\n",
     {{"Point", SymbolKind::Class, "class", "c", ""},
      {"x", SymbolKind::Field, "field", "x", ""},
      {"norm", SymbolKind::Method, "method", "m", ""},
      {"later", SymbolKind::Method, "method", "p", ""}}},
    {"traits_and_predeclarations", "trait $t[[Named]] {\n    method $n[[name]];\n}\nfunction $f[[later]];\n",
     {{"Named", SymbolKind::Trait, "trait", "t", ""},
      {"name", SymbolKind::Method, "method", "n", ""},
      {"later", SymbolKind::Function, "function", "f", ""}}},
    {"let_expression_inside_a_function_is_scoped_to_the_block",
     "function $f[[f]]() $body[[{\n    if (let $v[[v]] := f()) { say v; }\n}]]\n",
     {{"f", SymbolKind::Function, "function", "f", ""}, {"v", SymbolKind::Variable, "variable", "v", "body"}}},
};

// The lambda turns each case's title into its test name, e.g.
// Symbols/CollectedSymbols.class_members.
INSTANTIATE_TEST_SUITE_P(Symbols, CollectedSymbols, ::testing::ValuesIn(symbol_cases),
                         [](const auto& test) { return test.param.title; });

TEST(CollectedSymbols, FunctionParametersScopeToTheWholeDeclaration) {
    // The scope markers in the table above use the whole declaration; here the declaration range
    // itself is checked too.
    const auto fixture = parse_annotated("$decl[[function f(a) { return a; }]]\n$cls[[class C { }]]\n");
    const auto document = Document::parse("file:///symbols.vkm", fixture.text);
    // The three symbols are f, its parameter a and class C, in that order, so index 1 is the
    // parameter whose scope must equal the function's whole range.
    ASSERT_EQ(document.symbols.size(), 3U);
    EXPECT_EQ(document.symbols[0].range, fixture.range("decl"));
    EXPECT_EQ(document.symbols[1].scope, fixture.range("decl"));
    EXPECT_EQ(document.symbols[2].range, fixture.range("cls"));
}

TEST(CollectedSymbols, NamesAfterNonAsciiTextUseUtf16Columns) {
    // The emoji takes four UTF-8 bytes but only two UTF-16 units, so `v` sits at byte 16 yet at
    // column 14.
    const auto fixture = parse_annotated("say \"\xF0\x9F\x98\x80\"; let $v[[v]] := 1;\n");
    const auto document = Document::parse("file:///symbols.vkm", fixture.text);
    ASSERT_EQ(document.symbols.size(), 1U);
    EXPECT_EQ(document.symbols[0].selection_range, fixture.range("v"));
}

// Only the class, trait, function (with or without a body) and plain `let` lines are labelled
// here; the destructuring `let`, the `say` statement and the import yield nothing.
TEST(TopLevelDeclaration, LabelsTheDeclarationsDirectlyUnderTheRoot) {
    const auto fixture = parse_annotated(
        "class $c[[Shape]] { }\n"
        "trait $t[[Drawable]] { }\n"
        "function $f[[draw]]() { }\n"
        "function $p[[later]];\n"
        "let $v[[count]] := 1;\n"
        "let {a, b} := pair();\n"
        "say count;\n"
        "from std/io import say_line;\n");
    const auto document = Document::parse("file:///top.vkm", fixture.text);
    ASSERT_FALSE(document.has_syntax_errors());
    std::vector<std::tuple<std::string, std::string, Range>> found;
    const TSNode root = document.tree.root_node();
    // Only direct children of the root are offered, matching the function's role of labelling
    // top-level declarations.
    for (std::uint32_t i = 0; i < ts_node_child_count(root); ++i) {
        if (const auto declaration = top_level_declaration(document, ts_node_child(root, i))) {
            found.emplace_back(declaration->label, declaration->name, declaration->name_range);
        }
    }
    const std::vector<std::tuple<std::string, std::string, Range>> expected = {
        {"class", "Shape", fixture.range("c")},     {"trait", "Drawable", fixture.range("t")},
        {"function", "draw", fixture.range("f")},   {"function", "later", fixture.range("p")},
        {"variable", "count", fixture.range("v")},
    };
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace vesk::analysis
