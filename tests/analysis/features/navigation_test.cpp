// Go to definition, references and rename on annotated fixtures: `^` is the cursor, `[[...]]`
// the expected range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyzer.hpp"
#include "testing/annotated.hpp"
#include "temp_tree.hpp"
#include "vesk/grammar.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

// An analyzer over an empty workspace whose module search looks only in an empty directory.
class Navigation : public ::testing::Test {
protected:
    // Tests go to definition, references, prepare_rename and rename on an Analyzer. Each test
    // upserts annotated fixture text, asks at the fixture's cursor and compares the answer with
    // the marked ranges, wrapped as Locations or WorkspaceTextEdits. A document must be upserted
    // before it is queried; an unknown URI answers with nothing. The Navigation fixture gives
    // module search an empty place to look, while ModuleWorkspace writes a Shapes/Geometry module
    // into a temporary tree first. Rename names are checked against a fixed list and against the
    // grammar itself through parses_with_names, which parses a small declaration and use with the
    // tree-sitter parser.
    test::TempTree tree;
    // Declared after tree, so tree is constructed first and tree.root() is valid here; nothing in
    // these tests writes the no-modules directory.
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root() / "no-modules"});
};

// The title becomes the instance name through the INSTANTIATE lambda, so it must be unique and a
// valid gtest name.
struct DefinitionCase {
    std::string title;
    std::string source;  // `^` cursor; `[[...]]` the expected definition, none when absent
};

// Makes gtest print a failing parameter as its title instead of the struct's raw bytes.
void PrintTo(const DefinitionCase& c, std::ostream* out) { *out << c.title; }

class DefinitionInOneDocument : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(DefinitionInOneDocument, PicksTheBestDeclaration) {
    const DefinitionCase& c = GetParam();
    // A fresh TempTree and analyzer for each case, so documents from one case never reach another.
    test::TempTree tree;
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root()});
    const auto fixture = parse_annotated(c.source);
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const Position at = fixture.point();
    const auto found = analyzer.definition("file:///w/a.vks", at.line, at.character);
    // A case without any [[...]] marker expects no definition at all, as for a keyword or for
    // whitespace under the cursor.
    if (fixture.ranges.empty()) {
        EXPECT_EQ(found, std::nullopt);
    } else {
        EXPECT_EQ(found, (Location{"file:///w/a.vks", fixture.range()}));
    }
}

// Taken together, the cases fix the scope rules: the innermost visible declaration wins; a use
// before a local's own declaration goes to a visible outer one, and to that local only when there
// is none; a later equal declaration beats an earlier one; a cursor just past a word still counts
// as on it.
const DefinitionCase definition_cases[] = {
    {"parameter_shadows_function_inside",
     "function value(x) { return x; }\nfunction use([[value]]) {\n  return val^ue + 1;\n}\n"},
    {"function_outside_the_parameter_scope",
     "function [[value]](x) { return x; }\nfunction use(value) { return value; }\nsay val^ue(1);\n"},
    {"inner_block_wins", "function f() {\n  let x := 1;\n  {\n    let [[x]] := 2;\n    say ^x;\n  }\n}\n"},
    {"outer_block_after_the_inner_one_ends",
     "function f() {\n  let [[x]] := 1;\n  {\n    let x := 2;\n  }\n  say ^x;\n}\n"},
    {"use_before_the_local_falls_back_to_that_local",
     "function f() {\n  say ^x;\n  let [[x]] := 1;\n}\n"},
    {"use_before_the_local_takes_a_visible_global",
     "let [[x]] := 0;\nfunction f() {\n  say ^x;\n  let x := 1;\n}\n"},
    {"last_of_equal_declarations_wins",
     "function describe(p) { return p; }\nfunction [[describe]](q) { return q; }\nsay describe^(1);\n"},
    {"loop_variable_in_its_body", "let item := 0;\nfor ([[item]] in [1, 2]) {\n  say it^em;\n}\n"},
    {"cursor_right_after_the_word", "let [[total]] := 1;\nsay total^;\n"},
    {"no_word_under_the_cursor", "let total := 1;\nsay total ^ ;\n"},
    {"unknown_name", "say nowhere^;\n"},
    {"keyword_has_no_declaration", "le^t total := 1;\n"},
    {"function_expression_parameter_stays_inside_it",
     "let [[value]] := 1;\nlet f := function(value) { return value; };\nsay val^ue;\n"},
    {"function_expression_parameter_inside_it",
     "let value := 1;\nlet f := function([[value]]) {\n  return val^ue;\n};\n"},
};

// Uses each case's title as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Cases, DefinitionInOneDocument, ::testing::ValuesIn(definition_cases),
                         [](const auto& test) { return test.param.title; });

// A workspace with one module, Shapes/Geometry, under root/modules.
class ModuleWorkspace : public ::testing::Test {
protected:
    void SetUp() override {
        // $Point and $midpoint name ranges, so module_location can find them by name after SetUp.
        module_fixture = parse_annotated(
            "class $Point[[Point]] {\n  let Num x with get, := 0;\n}\n\nfunction $midpoint[[midpoint]](a, b) {\n"
            "  return Point.new();\n}\n");
        // Placed at modules/Shapes/Geometry.vkm so the import path Shapes/Geometry in the scripts
        // resolves to this file.
        module_path = tree.write("modules/Shapes/Geometry.vkm", module_fixture.text);
        // Compared with analyzer results, so it must have the same form as the URI the analyzer
        // reports for module locations.
        module_uri = "file://" + module_path.string();
        // Assigned only after the module file exists on disk; the member at the end starts
        // default-constructed.
        analyzer = Analyzer::with_module_roots({tree.root()}, {tree.root() / "elsewhere"});
    }

    // For example, module_location("midpoint") is the module URI with the range of midpoint on its
    // function line.
    Location module_location(std::string_view name) const { return {module_uri, module_fixture.range(name)}; }

    test::TempTree tree;
    // Kept as a member so its named ranges stay available to every test after SetUp.
    testing::Annotated module_fixture;
    std::filesystem::path module_path;
    std::string module_uri;
    Analyzer analyzer;
};

TEST_F(ModuleWorkspace, DefinitionFollowsImportsIntoTheModule) {
    // $point, $mid, $lost and $self mark cursors; $alias and $lost also mark expected ranges, so
    // lost names both a cursor and a range.
    const auto script = parse_annotated(
        "from Shapes/Geometry import Point, midpoint as $alias[[mid]];\nfrom Shapes/Missing import $lost[[lost]];\n"
        "let p := Po$point^int.new();\nsay mi$mid^d(p, p);\nsay lo$lost^st;\nsay $self^p;\n");
    analyzer.upsert_document("file:///w/s.vks", script.text);
    // Looks up the named cursor and asks for the definition there.
    const auto at = [&](std::string_view name) {
        const Position p = script.point(name);
        return analyzer.definition("file:///w/s.vks", p.line, p.character);
    };
    EXPECT_EQ(at("point"), module_location("Point"));
    EXPECT_EQ(at("mid"), module_location("midpoint")) << "an alias goes to the exported name";
    EXPECT_EQ(at("lost"), (Location{"file:///w/s.vks", script.range("lost")})) << "unresolved: the import itself";
    // p is declared by let in the script itself, so its definition stays in s.vks; only the URI is
    // checked.
    ASSERT_TRUE(at("self"));
    EXPECT_EQ(at("self")->uri, "file:///w/s.vks");
}

TEST_F(ModuleWorkspace, DefinitionFallsBackToAnyDocument) {
    analyzer.upsert_document("file:///w/s.vks", "say midpoint(1, 2);\n");
    EXPECT_EQ(analyzer.definition("file:///w/s.vks", 0, 6), module_location("midpoint"));
    // An unknown document gives nothing, even though midpoint exists in the module.
    EXPECT_EQ(analyzer.definition("file:///w/unknown.vks", 0, 6), std::nullopt);
    EXPECT_EQ(analyzer.definition("file:///w/s.vks", 9, 0), std::nullopt) << "line beyond the text";
}

TEST_F(ModuleWorkspace, ReferencesOfAGlobalSpanEveryDocumentIncludingComments) {
    // The occurrence inside the comment counts as a reference too.
    const auto script = parse_annotated("// uses [[midpoint]]\nsay [[mid^point]](1, 2);\n");
    analyzer.upsert_document("file:///w/s.vks", script.text);
    const Position at = script.point();

    // Expected order: occurrences in the asking document in text order, then the module
    // declaration last.
    std::vector<Location> expected = {{"file:///w/s.vks", script.ranges[0]}, {"file:///w/s.vks", script.ranges[1]},
                                      module_location("midpoint")};
    EXPECT_EQ(analyzer.references("file:///w/s.vks", at.line, at.character, true), expected);
    expected.pop_back();  // the declaration
    EXPECT_EQ(analyzer.references("file:///w/s.vks", at.line, at.character, false), expected);
}

TEST_F(Navigation, ReferencesOfALocalStayInItsScope) {
    // g declares its own count, b.vks has another, and the trailing comment lies outside f, so
    // none of them may appear.
    const auto fixture = parse_annotated(
        "function f() {\n  let $decl[[count]] := 1;\n  say [[count]] + [[cou^nt]];\n}\n"
        "function g() {\n  let count := 2;\n  say count;\n}\n// count\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    analyzer.upsert_document("file:///w/b.vks", "say count;\n");
    const Position at = fixture.point();
    std::vector<Location> expected;
    // ranges holds only the unnamed markers; the $decl range is kept apart, so the false call
    // lists uses only and the true call puts the declaration first.
    for (const Range& range : fixture.ranges) expected.push_back({"file:///w/a.vks", range});
    EXPECT_EQ(analyzer.references("file:///w/a.vks", at.line, at.character, false), expected);
    expected.insert(expected.begin(), Location{"file:///w/a.vks", fixture.range("decl")});
    EXPECT_EQ(analyzer.references("file:///w/a.vks", at.line, at.character, true), expected);
}

TEST_F(Navigation, ReferencesOfAWordWithoutDeclarationAreItsOccurrences) {
    analyzer.upsert_document("file:///w/a.vks", "say ghost;\n");
    analyzer.upsert_document("file:///w/b.vks", "say \"ghost\", ghosts, ghost;\n");
    // Without a declaration, the answer is whole-word text matches in every document. In b.vks the
    // quoted ghost at 5 to 10 and the ghost at 21 to 26 count, while ghosts at 13 does not.
    const std::vector<Location> expected = {{"file:///w/a.vks", {{0, 4}, {0, 9}}},
                                            {"file:///w/b.vks", {{0, 5}, {0, 10}}},
                                            {"file:///w/b.vks", {{0, 21}, {0, 26}}}};
    EXPECT_EQ(analyzer.references("file:///w/a.vks", 0, 5, false), expected);
    // Even with include_declaration true, an unknown document yields an empty list.
    EXPECT_TRUE(analyzer.references("file:///w/none.vks", 0, 5, true).empty());
}

TEST(RenameIdentifier, IdentifiersThatAreNotReserved) {
    for (const char* good : {"x", "_", "_a1", "Point", "say_hello", "x2", "caf\xc3\xa9", "gr\xc3\xb6\xc3\x9f" "e",
                             "\xc3\x89" "clair", "x\xc2\xb2", "\xe5\x90\x8d\xe5\x89\x8d"}) {
        EXPECT_TRUE(is_rename_identifier(good)) << good;
    }
    // A number cannot start one; a middle dot, a combining mark or broken UTF-8 is no part of one.
    for (const char* bad : {"", "2x", "a-b", "a b", "class", "say", "warn", "with", "\xc2\xb2x", "a\xc2\xb7" "b",
                            "e\xcc\x81", "caf\xc3"}) {
        EXPECT_FALSE(is_rename_identifier(bad)) << bad;
    }
}

// Whether the parser reads `text` without a syntax error and with a name leaf exactly at each of
// `names` (byte offset and length).
bool parses_with_names(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& names) {
    // Parser and tree are owned by unique_ptrs with the tree-sitter delete functions, so both are
    // freed on each return path.
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
    ts_parser_set_language(parser.get(), grammar::language());
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
        ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())), ts_tree_delete);
    const TSNode root = ts_tree_root_node(tree.get());
    // An error node anywhere in the tree refuses the whole text.
    if (ts_node_has_error(root)) return false;
    return std::ranges::all_of(names, [&](const auto& name) {
        const auto start = static_cast<uint32_t>(name.first);
        const auto end = static_cast<uint32_t>(name.first + name.second);
        // This gives the smallest node covering the span. Requiring its exact start and end
        // rejects a name that the parser splits into pieces or joins with a neighbour.
        const TSNode leaf = ts_node_descendant_for_byte_range(root, start, end);
        const char* kind = ts_node_type(leaf);
        return ts_node_start_byte(leaf) == start && ts_node_end_byte(leaf) == end &&
               (std::strcmp(kind, "identifier") == 0 || std::strcmp(kind, "type_identifier") == 0);
    });
}

// A new name is accepted exactly when the parser reads it as one name where it is declared and
// where it is used, so a rename never breaks the file. (Reserved words, which the parser reads as
// names in some places, are refused on purpose; see IdentifiersThatAreNotReserved.)
TEST(RenameIdentifier, AcceptedExactlyWhenTheParserReadsOneName) {
    // The expected answer for each candidate is not written down here; it is computed from the
    // parser below.
    const char* const names[] = {
        "x", "_", "_a1", "Point", "x2", "caf\xc3\xa9",
        "\xe5\x90\x8d\xe5\x89\x8d",              // 名前: CJK ideographs inside their block
        "\xe4\xb8\x80", "\xe9\xbf\xbf",          // 一 and 鿿: the first and last of the block
        "\xed\x95\x9c\xea\xb8\x80",              // 한글: Hangul syllables
        "\xf0\x9d\x90\x80",                      // 𝐀 U+1D400 mathematical bold A
        "\xf0\x97\x84\xa3",                      // Tangut U+17123
        "\xf0\xa0\x80\x8b",                      // CJK extension B U+2000B
        "x\xc2\xb2", "\xe9\x9d\xa2\xe7\xa9\x8d\xc2\xb2",  // x², 面積²: superscript two (No)
        "x\xe2\x82\x81",                         // x₁: subscript one
        "a\xe3\x80\x87", "\xe3\x80\x87",         // a〇, 〇: a letter number continues but cannot start
        "\xc2\xaa", "\xc7\x85", "\xca\xb0", "\xe3\x80\x85",  // ª ǅ ʰ 々: Lo, Lt, Lm letters
        "a\xd9\xa3", "\xd9\xa3",                 // a٣, ٣: Arabic-Indic digit three
        "\xe2\x85\xab", "x\xe2\x85\xab",         // Ⅻ alone, and after x
        "e\xcc\x81", "\xcc\x81" "e",             // combining acute accent after or before e
        "\xc2\xb2x", "2x", "a\xc2\xb7" "b", "a b", "a-b", "a\xc2\xa0", "\xf0\x9f\x98\x80", "a\xe2\x80\x8d" "b",
        "caf\xc3", "",
    };
    // Each name is copied into a std::string so size() counts bytes, which the byte offsets below
    // need.
    for (const std::string name : names) {
        const std::string declared = "let " + name + " := 1;\nsay " + name + ";\n";
        // For x the text is "let x := 1;\nsay x;\n": the first x is at byte 4 and the second at 4
        // + 1 + 11 = 16, since " := 1;\nsay " is 11 bytes. An empty name short-circuits to false.
        const bool parser_reads_one_name =
            !name.empty() && parses_with_names(declared, {{4, name.size()}, {4 + name.size() + 11, name.size()}});
        EXPECT_EQ(is_rename_identifier(name), parser_reads_one_name) << name;
    }
}

// Renamed to a name of any script, the file still parses, with the new name where the old was.
TEST_F(Navigation, RenamedToANameOfAnyScriptTheFileStillParses) {
    const std::string text = "let total := 1;\nsay total + 2;\n";
    analyzer.upsert_document("file:///w/a.vks", text);
    for (const std::string name : {"\xe5\x90\x8d\xe5\x89\x8d", "\xed\x95\x9c\xea\xb8\x80", "\xf0\x9d\x90\x80", "x\xc2\xb2"}) {
        const auto edits = analyzer.rename("file:///w/a.vks", 0, 5, name);
        ASSERT_TRUE(edits) << name;
        ASSERT_EQ(edits->size(), 2u) << name;
        // The text is ASCII, so characters are bytes; the later edit goes first.
        std::string renamed = text;
        // Applying edits back to front keeps earlier offsets valid, since a replacement can change
        // the text's length.
        for (auto edit = edits->rbegin(); edit != edits->rend(); ++edit) {
            const std::size_t line_start = edit->range.start.line == 0 ? 0 : text.find('\n') + 1;
            renamed.replace(line_start + edit->range.start.character,
                            edit->range.end.character - edit->range.start.character, edit->new_text);
        }
        EXPECT_EQ(renamed, "let " + name + " := 1;\nsay " + name + " + 2;\n");
        // The same offsets as in AcceptedExactlyWhenTheParserReadsOneName apply, because the text
        // has the same shape before the second name.
        EXPECT_TRUE(parses_with_names(renamed, {{4, name.size()}, {4 + name.size() + 11, name.size()}})) << name;
    }
}

TEST_F(Navigation, RenameChecksTheNewNameAndThePosition) {
    const auto fixture = parse_annotated("let [[total]] := 1;\nsay [[to^tal]] + $kw^1;\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    analyzer.upsert_document("file:///w/b.vks", "say total;\n");
    const Position at = fixture.point();

    // A refused name gives an error rather than an empty edit list, and the error carries the name
    // back.
    for (const char* rejected : {"class", "say", "2x", ""}) {
        const auto result = analyzer.rename("file:///w/a.vks", at.line, at.character, rejected);
        ASSERT_FALSE(result) << rejected;
        EXPECT_EQ(result.error().name, rejected);
    }
    // The prepared range is the word under the cursor, not the declaration.
    EXPECT_EQ(analyzer.prepare_rename("file:///w/a.vks", at.line, at.character), fixture.ranges[1]);

    const auto edits = analyzer.rename("file:///w/a.vks", at.line, at.character, "sum");
    ASSERT_TRUE(edits);
    // A global is renamed in every document; the order is the declaration, the use, then b.vks.
    const std::vector<WorkspaceTextEdit> expected = {{"file:///w/a.vks", fixture.ranges[0], "sum"},
                                                     {"file:///w/a.vks", fixture.ranges[1], "sum"},
                                                     {"file:///w/b.vks", {{0, 4}, {0, 9}}, "sum"}};
    EXPECT_EQ(*edits, expected);

    // "say" is a keyword position, a number is no identifier, an unknown document has nothing.
    EXPECT_EQ(analyzer.prepare_rename("file:///w/a.vks", 1, 1), std::nullopt);
    // A keyword position gives an empty edit list rather than an error, since shout itself is an
    // acceptable name.
    EXPECT_EQ(analyzer.rename("file:///w/a.vks", 1, 1, "shout"), std::vector<WorkspaceTextEdit>{});
    // $kw marks the cursor just before the digit.
    const Position number = fixture.point("kw");
    EXPECT_EQ(analyzer.prepare_rename("file:///w/a.vks", number.line, number.character), std::nullopt);
    EXPECT_EQ(analyzer.rename("file:///w/none.vks", 0, 5, "sum"), std::vector<WorkspaceTextEdit>{});
}

// Non-ASCII identifiers are whole words: never cut inside a character nor matched inside a
// longer name.
TEST_F(Navigation, NonAsciiIdentifiersAreWholeWords) {
    // The longer and shorter spellings on the use line are other words, and neither may match.
    const auto fixture = parse_annotated(
        "let $decl[[caf\xc3\xa9]] := 1;\nsay [[ca^f\xc3\xa9]] + caf\xc3\xa9s + caf + [[caf\xc3\xa9]];\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const Position at = fixture.point();
    EXPECT_EQ(analyzer.definition("file:///w/a.vks", at.line, at.character),
              (Location{"file:///w/a.vks", fixture.range("decl")}));
    const auto hover = analyzer.hover("file:///w/a.vks", at.line, at.character);
    ASSERT_TRUE(hover);
    // Hover reports the range of the word under the cursor.
    EXPECT_EQ(hover->range, fixture.ranges[0]);
    std::vector<Location> expected = {{"file:///w/a.vks", fixture.range("decl")}};
    for (const Range& range : fixture.ranges) expected.push_back({"file:///w/a.vks", range});
    EXPECT_EQ(analyzer.references("file:///w/a.vks", at.line, at.character, true), expected);
    EXPECT_EQ(analyzer.prepare_rename("file:///w/a.vks", at.line, at.character), fixture.ranges[0]);
    const auto edits = analyzer.rename("file:///w/a.vks", at.line, at.character, "gr\xc3\xb6\xc3\x9f" "e");
    ASSERT_TRUE(edits);
    // Three edits: the declaration and the two marked uses.
    EXPECT_EQ(edits->size(), 3u);
}

// A module path names a file, which a rename does not move: its imports keep working.
TEST_F(ModuleWorkspace, RenameNeverEditsAnImportsModulePath) {
    tree.write("modules/Zoo/Animal.vkm", "class Animal { }\n");
    // Rebuilt so the analyzer is created with the new module file already on disk.
    analyzer = Analyzer::with_module_roots({tree.root()}, {tree.root() / "elsewhere"});
    const auto script = parse_annotated("from Zoo/Animal import [[Animal]];\nlet a := new [[Ani^mal]]();\n");
    analyzer.upsert_document("file:///w/s.vks", script.text);
    const Position at = script.point();
    const auto edits = analyzer.rename("file:///w/s.vks", at.line, at.character, "Creature");
    ASSERT_TRUE(edits);
    std::vector<WorkspaceTextEdit> in_script;
    // Only the script's edits are checked; edits in the module file may also appear.
    for (const WorkspaceTextEdit& edit : *edits) {
        if (edit.uri == "file:///w/s.vks") in_script.push_back(edit);
    }
    EXPECT_EQ(in_script, (std::vector<WorkspaceTextEdit>{{"file:///w/s.vks", script.ranges[0], "Creature"},
                                                         {"file:///w/s.vks", script.ranges[1], "Creature"}}));
    // References still list the module path.
    EXPECT_EQ(std::ranges::count(analyzer.references("file:///w/s.vks", at.line, at.character, true),
                                 Location{"file:///w/s.vks", {{0, 9}, {0, 15}}}),
              1);
}

TEST_F(Navigation, PrepareRenameNeedsADefinition) {
    analyzer.upsert_document("file:///w/a.vks", "say ghost;\n");
    // With no declaration, references still fall back to text matches, but prepare_rename refuses,
    // and rename returns an empty edit list.
    EXPECT_EQ(analyzer.prepare_rename("file:///w/a.vks", 0, 6), std::nullopt);
    EXPECT_EQ(analyzer.rename("file:///w/a.vks", 0, 6, "spirit"), std::vector<WorkspaceTextEdit>{});
}

}  // namespace
}  // namespace vesk::analysis
