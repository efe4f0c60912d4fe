// Import records and import symbols.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {

// Declared in the type's own namespace rather than the anonymous one, so that googletest finds it
// by argument-dependent lookup when printing a failed comparison.
inline void PrintTo(const ImportedName& name, std::ostream* out) {
    *out << name.local_name << " (exported as " << name.name << ") at " << name.range;
}

namespace {

using testing::parse_annotated;

// One import case: a marked source, the expected module path, and the expected names in order; no
// names means a wildcard import.
struct Case {
    std::string title;
    std::string source;  // $module and $stmt range markers; $try when a try-import
    std::string module;
    std::vector<std::tuple<std::string, std::string, std::string>> names;  // local, exported, marker
};

// Prints only the title, which keeps the parameter short in failure messages.
void PrintTo(const Case& c, std::ostream* out) { *out << c.title; }

class CollectedImports : public ::testing::TestWithParam<Case> {};

TEST_P(CollectedImports, RecordTheStatement) {
    const Case& c = GetParam();
    // fixture.text is the source with its markers removed; range(name) gives the range marked with
    // $name.
    const auto fixture = parse_annotated(c.source);
    const auto document = Document::parse("file:///imports.vkm", fixture.text);
    ASSERT_FALSE(document.has_syntax_errors()) << fixture.text;
    // Each source holds exactly one import statement.
    ASSERT_EQ(document.imports.size(), 1U);
    const Import& record = document.imports.front();

    EXPECT_EQ(record.module, c.module);
    EXPECT_EQ(record.module_range, fixture.range("module"));
    EXPECT_EQ(record.range, fixture.range("stmt"));
    // A try range is expected only where the case marks $try, and is otherwise empty.
    const bool has_try = fixture.named_ranges.contains("try");
    EXPECT_EQ(record.try_range, has_try ? std::optional<Range>(fixture.range("try")) : std::nullopt);

    std::vector<ImportedName> names;
    for (const auto& [local, exported, marker] : c.names) {
        names.push_back(ImportedName{local, exported, fixture.range(marker)});
    }
    // Names are compared in source order; each range covers the local name, so for an aliased name
    // such as "read_file as slurp" it covers the alias.
    EXPECT_EQ(record.names, names);
    EXPECT_EQ(record.is_wildcard(), c.names.empty());
    EXPECT_TRUE(document.has_wildcard_import() == c.names.empty());

    // One module symbol, then one symbol per imported name.
    std::vector<Symbol> symbols = {Symbol{c.module, "file:///imports.vkm", "import", record.range,
                                          record.module_range, std::nullopt, SymbolKind::Import}};
    // After the module symbol, each imported name gives an Import symbol whose selection is its
    // local name and whose detail reads "import from" followed by the module.
    for (const ImportedName& name : names) {
        symbols.push_back(Symbol{name.local_name, "file:///imports.vkm", "import from " + c.module, record.range,
                                 name.range, std::nullopt, SymbolKind::Import});
    }
    // The whole symbol list is compared in order, so no other symbols may appear.
    EXPECT_EQ(document.symbols, symbols);
}

// Among these cases: a trailing comma, extra spaces around try, "try" letters inside the module
// path and a name, and non-ASCII bytes before the statement, which must not shift its columns.
const Case import_cases[] = {
    {"names_and_alias",
     "$stmt[[from $module[[std/io]] import $a[[say_line]], read_file as $b[[slurp]];]]\n",
     "std/io",
     {{"say_line", "say_line", "a"}, {"slurp", "read_file", "b"}}},
    {"type_names", "$stmt[[from $module[[app]] import $a[[Shape]], $b[[Circle]],;]]", "app",
     {{"Shape", "Shape", "a"}, {"Circle", "Circle", "b"}}},
    {"try_import_with_condition",
     "$stmt[[from $module[[A/B]] $try[[try]] import $x[[x]], y as $z[[z]] if cond;]]\n",
     "A/B",
     {{"x", "x", "x"}, {"z", "y", "z"}}},
    {"unless_condition", "$stmt[[from $module[[A]] import $x[[x]] unless ready;]]\n", "A", {{"x", "x", "x"}}},
    {"wildcard", "$stmt[[from $module[[std/list]] import *;]]\n", "std/list", {}},
    {"try_wildcard", "$stmt[[from $module[[std/list]]  $try[[try]]  import *;]]\n", "std/list", {}},
    // Only the text between the module path and the import list is searched for `try`.
    {"try_letters_elsewhere_are_not_a_try", "$stmt[[from $module[[retry/entry]] import $a[[try_again]];]]\n",
     "retry/entry", {{"try_again", "try_again", "a"}}},
    {"after_non_ascii_text", "say \"\xF0\x9F\x98\x80\"; $stmt[[from $module[[m]] import $a[[a]];]]", "m",
     {{"a", "a", "a"}}},
};

// The title names each instance, so titles must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Imports, CollectedImports, ::testing::ValuesIn(import_cases),
                         [](const auto& test) { return test.param.title; });

TEST(ImportLineRange, RunsToTheNextLineOrToTheEndOfTheLastLine) {
    struct LineCase {
        std::string text;
        Range expected;
    };
    // The range runs from column 0 of the statement's line to the start of the next line, or to
    // the end of the last line without a line break; in the third case the 20 ASCII columns before
    // the four-byte sequence plus the 2 columns it takes give column 22, so columns are not bytes.
    const std::vector<LineCase> cases = {
        {"let a := 1;\nfrom A import x;\nsay x;\n", {{1, 0}, {2, 0}}},
        {"let a := 1;\nfrom A import x;\n", {{1, 0}, {2, 0}}},
        {"let a := 1;\nfrom A import x; // \xF0\x9F\x98\x80", {{1, 0}, {1, 22}}},
        {"let a := 1;\nfrom A import x;", {{1, 0}, {1, 16}}},
        {"let a := 1; from A import x;\r\n", {{0, 0}, {1, 0}}},
    };
    for (const auto& [text, expected] : cases) {
        const auto document = Document::parse("file:///imports.vkm", text);
        ASSERT_EQ(document.imports.size(), 1U) << text;
        EXPECT_EQ(document.imports.front().line_range, expected) << text;
    }
}

// Records follow source order across other declarations.
TEST(CollectedImports, StatementsAreRecordedInSourceOrder) {
    const auto document = Document::parse("file:///imports.vkm",
                                          "from a import x;\nfunction f() { }\nfrom b import *;\nfrom c import y;\n");
    std::vector<std::string> modules;
    for (const Import& record : document.imports) {
        modules.push_back(record.module);
    }
    EXPECT_EQ(modules, (std::vector<std::string>{"a", "b", "c"}));
    // One wildcard import makes the document count as having one, even when other imports name
    // their names.
    EXPECT_TRUE(document.has_wildcard_import());
}

// Without a module path the statement is a syntax error that leaves no import record and no Import
// symbol.
TEST(CollectedImports, AStatementWithoutItsModuleRecordsNothing) {
    const auto document = Document::parse("file:///imports.vkm", "from import x;\n");
    EXPECT_TRUE(document.has_syntax_errors());
    EXPECT_TRUE(document.imports.empty());
    for (const Symbol& symbol : document.symbols) {
        EXPECT_NE(symbol.kind, SymbolKind::Import);
    }
}

}  // namespace
}  // namespace vesk::analysis
