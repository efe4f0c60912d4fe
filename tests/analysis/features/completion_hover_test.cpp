// Completion, hover and the two documentation lookups on annotated fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "testing/annotated.hpp"
#include "temp_tree.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

class Features : public ::testing::Test {
protected:
    test::TempTree tree;
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root() / "no-modules"});
};

// Keeps the analyzer's order and, when a kind is given, only items of that kind.
std::vector<std::string> labels_of(const std::vector<CompletionItem>& items, std::optional<CompletionKind> kind = {}) {
    std::vector<std::string> labels;
    for (const auto& item : items) {
        if (!kind || item.kind == *kind) labels.push_back(item.label);
    }
    return labels;
}

TEST_F(Features, CompletionOfAnEmptyDocumentIsTheFortyWordsSorted) {
    analyzer.upsert_document("file:///w/a.vks", "");
    const auto items = analyzer.completions("file:///w/a.vks", 0, 0);
    std::vector<CompletionItem> expected;
    // 34 keywords and 6 builtin statements make the forty; the list is sorted by label because the
    // analyzer returns items in label order.
    for (const char* keyword : {"as", "async", "await", "but", "case", "catch", "class", "const", "default", "do",
                                "else", "extends", "fn", "for", "from", "function", "if", "import", "in", "let",
                                "method", "new", "return", "self", "spawn", "static", "super", "switch", "throw",
                                "trait", "try", "unless", "while", "with"}) {
        expected.push_back({keyword, "VeskScript keyword", CompletionKind::Keyword, {}});
    }
    for (const char* builtin : {"assert", "debug", "die", "print", "say", "warn"}) {
        expected.push_back({builtin, "VeskScript builtin statement", CompletionKind::Builtin, {}});
    }
    std::ranges::sort(expected, {}, &CompletionItem::label);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(std::ranges::find(items, "and", &CompletionItem::label), items.end()) << "word operators are not offered";
    EXPECT_EQ(analyzer.completions("file:///w/unknown.vks", 0, 0), items) << "an unknown document gets the fixed words";
}

TEST_F(Features, CompletionOffersOnlyVisibleSymbols) {
    // The import's alias and module path are visible even on the import's own line, and helper
    // before its declaration; arg is visible only inside helper's body, and local only after its
    // let.
    const auto fixture = parse_annotated(
        "$top^from Shapes/Geometry import Point as P;\nfunction helper(arg) {\n  $before^say 1;\n  let local := arg;\n"
        "  $inside^say local;\n}\n$after^say 2;\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    // Drops the fixed keywords and builtins so that only declared symbols are compared.
    const auto symbols_at = [&](std::string_view name) {
        const Position p = fixture.point(name);
        std::vector<CompletionItem> symbols;
        for (const auto& item : analyzer.completions("file:///w/a.vks", p.line, p.character)) {
            if (item.kind != CompletionKind::Keyword && item.kind != CompletionKind::Builtin) symbols.push_back(item);
        }
        return symbols;
    };
    const CompletionItem alias{"P", "import", CompletionKind::Import, {}};
    const CompletionItem module{"Shapes/Geometry", "import", CompletionKind::Import, {}};
    const CompletionItem helper{"helper", "function", CompletionKind::Function, {}};
    const CompletionItem arg{"arg", "parameter", CompletionKind::Parameter, {}};
    const CompletionItem local{"local", "variable", CompletionKind::Variable, {}};
    // The expected order is by label with upper case first: "P", "Shapes/Geometry", then the
    // lower-case names.
    EXPECT_EQ(symbols_at("top"), (std::vector{alias, module, helper}));
    EXPECT_EQ(symbols_at("before"), (std::vector{alias, module, arg, helper}));
    EXPECT_EQ(symbols_at("inside"), (std::vector{alias, module, arg, helper, local}));
    EXPECT_EQ(symbols_at("after"), (std::vector{alias, module, helper}));
}

TEST(Completion, ModulesNamedLikeKeywordsAppearOncePerDetail) {
    test::TempTree tree;
    // say.vkm gives a module named like a builtin statement, while the .vks file is not offered.
    tree.write("modules/say.vkm", "");
    tree.write("modules/Text/Wrap.vkm", "");
    tree.write("modules/Script.vks", "");  // scripts are no module names
    Analyzer analyzer = Analyzer::with_module_roots({tree.root()}, {tree.root() / "none"});
    analyzer.upsert_document("file:///w/a.vks", "let say_it := 1;\n");
    const auto items = analyzer.completions("file:///w/a.vks", 1, 0);
    // "Text/Wrap" precedes "say" because upper case sorts before lower case.
    EXPECT_EQ(labels_of(items, CompletionKind::Module), (std::vector<std::string>{"Text/Wrap", "say"}));
    // equal_range compares labels only, so it relies on the items being sorted by label and
    // ignores the probe's other fields.
    const auto says = std::ranges::equal_range(items, CompletionItem{"say", {}, CompletionKind::Keyword, {}},
                                               [](const auto& a, const auto& b) { return a.label < b.label; });
    ASSERT_EQ(says.size(), 2u);
    EXPECT_EQ(says[0], (CompletionItem{"say", "VeskScript builtin statement", CompletionKind::Builtin, {}}));
    // Only the module item carries a replace range; nothing is typed at (1, 0), so the range is
    // empty at the cursor.
    EXPECT_EQ(says[1], (CompletionItem{"say", "VeskScript module", CompletionKind::Module, Range{{1, 0}, {1, 0}}}));
}

// Module items replace the whole module path typed before the cursor, so that an editor which
// replaces only the word before it cannot repeat the path's first part.
TEST(Completion, ModuleItemsReplaceTheModulePathTypedSoFar) {
    test::TempTree tree;
    tree.write("modules/Zoo/Animal.vkm", "");
    Analyzer analyzer = Analyzer::with_module_roots({tree.root()}, {tree.root() / "none"});
    analyzer.upsert_document("file:///w/a.vks", "from Zoo/\nfrom Zoo/An\nsay x;\n  g\xc3\xa9/Zoo/\n");
    const auto replaced = [&](std::uint32_t line, std::uint32_t character) -> std::optional<Range> {
        for (const CompletionItem& item : analyzer.completions("file:///w/a.vks", line, character)) {
            if (item.label == "Zoo/Animal") return item.replace_range;
        }
        ADD_FAILURE() << "no module item";
        return std::nullopt;
    };
    // In "from Zoo/" the path starts after "from " at character 5 and ends at the cursor.
    EXPECT_EQ(replaced(0, 9), (Range{{0, 5}, {0, 9}}));
    EXPECT_EQ(replaced(1, 11), (Range{{1, 5}, {1, 11}}));
    // The cursor at 7 is inside "Zoo", and the range stops there.
    EXPECT_EQ(replaced(1, 7), (Range{{1, 5}, {1, 7}})) << "up to the cursor";
    // In "say x;" character 3 is a space, so no path is typed and the range is empty at the
    // cursor.
    EXPECT_EQ(replaced(2, 4), (Range{{2, 4}, {2, 4}})) << "nothing typed";
    // In "  gé/Zoo/" the é is one UTF-16 unit, so the path starts at 2 and the cursor at 9 is its
    // end.
    EXPECT_EQ(replaced(3, 9), (Range{{3, 2}, {3, 9}})) << "letters of every script";
    for (const CompletionItem& item : analyzer.completions("file:///w/a.vks", 0, 9)) {
        if (item.kind != CompletionKind::Module) {
            EXPECT_EQ(item.replace_range, std::nullopt) << item.label;
        }
    }
}

// Every item once, in strictly increasing (label, detail, kind) order: repeated declarations give
// one item, equal labels are ordered by detail, upper case before lower case.
TEST_F(Features, CompletionListsEachItemOnceInItemOrder) {
    // The two lets of x collapse into one item, function x stays separate, and say appears as both
    // a builtin and a variable.
    analyzer.upsert_document("file:///w/a.vks", "let x := 1;\nlet x := 2;\nfunction x() {}\nclass b {}\nclass B {}\nlet say := 3;\n");
    const auto items = analyzer.completions("file:///w/a.vks", 6, 0);
    // greater_equal finds any neighbouring pair that is not strictly increasing, so end() proves
    // both the order and the absence of duplicates.
    EXPECT_EQ(std::ranges::adjacent_find(items, std::greater_equal<>{}), items.end());
    const auto xs = std::ranges::equal_range(items, CompletionItem{"x", {}, CompletionKind::Keyword, {}},
                                             [](const auto& a, const auto& b) { return a.label < b.label; });
    EXPECT_EQ(std::vector(xs.begin(), xs.end()), (std::vector<CompletionItem>{{"x", "function", CompletionKind::Function, {}},
                                                                              {"x", "variable", CompletionKind::Variable, {}}}));
    // Class B precedes class b because upper case sorts first.
    EXPECT_LT(std::ranges::find(items, "B", &CompletionItem::label), std::ranges::find(items, "b", &CompletionItem::label));
    EXPECT_EQ(std::ranges::count(items, "say", &CompletionItem::label), 2);
}

struct HoverCase {
    std::string title;
    std::string source;  // `^` cursor; `[[...]]` the hover range, none when there is no hover
    std::string contents;
};

// Lets gtest name a failing case by its title instead of dumping the struct's bytes.
void PrintTo(const HoverCase& c, std::ostream* out) { *out << c.title; }

class HoverCases : public ::testing::TestWithParam<HoverCase> {};

TEST_P(HoverCases, ExplainWhatIsUnderTheCursor) {
    const HoverCase& c = GetParam();
    test::TempTree tree;
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root()});
    const auto fixture = parse_annotated(c.source);
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const Position at = fixture.point();
    const auto hover = analyzer.hover("file:///w/a.vks", at.line, at.character);
    // A fixture without a range expects no hover; on failure, value_or prints whatever contents
    // came back.
    if (fixture.ranges.empty()) {
        EXPECT_EQ(hover, std::nullopt) << hover.value_or(HoverInfo{}).contents;
    } else {
        // The expected range is the fixture's single unnamed range.
        EXPECT_EQ(hover, (HoverInfo{c.contents, fixture.range()}));
    }
}

// Either character of "<=" gives the whole operator rather than "<". ">>>" after a bag literal is
// read as its delimiter. The `+` after the astral character is two UTF-16 units further on than a
// one-unit character would put it.
const HoverCase hover_cases[] = {
    {"keyword", "[[cl^ass]] Point {}\n", "Declares a VeskScript class."},
    {"builtin_statement", "[[s^ay]] 1;\n", "Writes output and adds a newline."},
    {"word_operator", "say a [[a^nd]] b;\n", "Logical and operator."},
    {"declared_class", "class [[Po^int]] {}\n", "`Point`\n\nVeskScript class."},
    {"use_of_a_declared_function_covers_the_use",
     "function describe(p) {\n  return p;\n}\nsay [[descr^ibe]](1);\n", "`describe`\n\nVeskScript function."},
    {"import_alias", "from Shapes/Geometry import Point as [[^P]];\n",
     "`P`\n\nVeskScript import from Shapes/Geometry."},
    {"less_or_equal_not_less", "say a [[^<=]] b;\n", "Numeric less-than-or-equal comparison."},
    {"second_character_of_less_or_equal", "say a [[<^=]] b;\n", "Numeric less-than-or-equal comparison."},
    {"first_of_a_bag_delimiter", "let b := <<<1>>>;\nsay [[^>>>]];\n", "Bag literal delimiter."},
    {"unicode_membership", "say a [[^\u2208]] b;\n", "Collection membership operator."},
    {"after_an_astral_character", "say \"\U0001F600\" [[^+]] 1;\n", "Numeric addition operator."},
    {"whitespace_between_words", "say a  ^ b;\n", ""},
    {"undeclared_name", "say nowh^ere;\n", ""},
    {"beyond_the_last_line", "say 1;\n\n\n^", ""},
};

// The title becomes the test name, so titles must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HoverCases, ::testing::ValuesIn(hover_cases),
                         [](const auto& test) { return test.param.title; });

TEST(Hover, ScanningFindsNonOverlappingOccurrencesFromTheLeft) {
    test::TempTree tree;
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root()});
    // In ">>>>", ">>>" covers bytes 0-2; byte 3 is the second ">>" occurrence (bytes 2-3 overlap
    // the first, so the scan resumes at 2 and finds 2-3).
    analyzer.upsert_document("file:///w/a.vks", "x\n>>>>\n");
    // Character 3 is the fourth `>`, which falls in the second match, bytes 2-3.
    const auto fourth = analyzer.hover("file:///w/a.vks", 1, 3);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->contents, "Set literal delimiter or right-shift operator, depending on context.");
    EXPECT_EQ(fourth->range, (Range{{1, 2}, {1, 4}}));
    // Character 1 lies inside the first match, ">>>".
    EXPECT_EQ(analyzer.hover("file:///w/a.vks", 1, 1)->range, (Range{{1, 0}, {1, 3}}));
}

TEST(DocumentationTargets, ModulePathsAndDeclaringFiles) {
    test::TempTree tree;
    // write returns the file's path, which the module target is expected to report as it is.
    const auto module = tree.write("modules/Shapes/Geometry.vkm", "class Point {}\n");
    Analyzer analyzer = Analyzer::with_module_roots({tree.root()}, {tree.root() / "none"});
    const auto fixture = parse_annotated(
        "from $geometry[[Shapes/Geo^metry]] import $point[[Po^int]];\nfrom Shapes/Mis$missing^sing import x;\n"
        "say $local[[hel$helper^per]];\nfunction helper() {}\nsay $nothing^nothing;\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const auto point_of = [&](std::string_view name) { return fixture.point(name); };

    // points[0] and points[1] are the two unnamed cursors, in the module path and in the imported
    // name.
    Position p = fixture.points[0];
    EXPECT_EQ(analyzer.module_target_at("file:///w/a.vks", p.line, p.character),
              (ModuleTarget{"Shapes/Geometry", module, fixture.range("geometry")}));
    p = point_of("missing");
    // A module path that resolves to no file gives no target.
    EXPECT_EQ(analyzer.module_target_at("file:///w/a.vks", p.line, p.character), std::nullopt);

    p = fixture.points[1];
    // The symbol target reports the canonical path of the declaring module file, not the path as
    // written.
    EXPECT_EQ(analyzer.symbol_documentation_target_at("file:///w/a.vks", p.line, p.character),
              (SymbolDocumentationTarget{"Point", std::filesystem::canonical(module), fixture.range("point")}));
    p = point_of("helper");
    // The range is the use under the cursor, and the path comes from the document's URI.
    EXPECT_EQ(analyzer.symbol_documentation_target_at("file:///w/a.vks", p.line, p.character),
              (SymbolDocumentationTarget{"helper", "/w/a.vks", fixture.range("local")}))
        << "the file need not exist";
    p = point_of("nothing");
    // An undeclared name gives no symbol target.
    EXPECT_EQ(analyzer.symbol_documentation_target_at("file:///w/a.vks", p.line, p.character), std::nullopt);
}

}  // namespace
}  // namespace vesk::analysis
