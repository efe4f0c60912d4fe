// The quick fixes for imports: which statements and diagnostics a selection picks, removing and
// creating unresolved modules, declaring missing dependencies in the metadata file, and importing
// an undefined name from the one module that declares it.
#include <gtest/gtest.h>

#include "analysis/analyzer.hpp"
#include "support/file_uri.hpp"
#include "analysis/features/import_fix.hpp"
#include "temp_tree.hpp"

namespace vesk::analysis {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

Range range(std::uint32_t l1, std::uint32_t c1, std::uint32_t l2, std::uint32_t c2) { return {{l1, c1}, {l2, c2}}; }
// An empty range at one position, used as a caret selection or an insertion point.
Range at(std::uint32_t line, std::uint32_t character) { return range(line, character, line, character); }

// Plain concatenation, without the percent-encoding that support::path_to_uri applies.
std::string file_uri(const fs::path& path) { return "file://" + path.string(); }

std::vector<std::string> titles(const std::vector<ImportFix>& fixes) {
    std::vector<std::string> out;
    for (const auto& fix : fixes) out.push_back(fix.title);
    return out;
}

// A fix's action holds either a text edit or a path of a file to create. Std::get throws if the
// fix holds the other kind.
const WorkspaceTextEdit& text_edit(const ImportFix& fix) { return std::get<WorkspaceTextEdit>(fix.action); }

TEST(SelectionPicks, EmptyAndNonEmptySelectionsAtTheEdges) {
    const Range statement = range(1, 0, 1, 28);
    struct Case {
        Range target;
        Range selection;
        bool picked;
    };
    // An empty selection picks the statement anywhere from its start to its end. A non-empty one
    // must overlap it over some length, so touching only at 1:0 or 1:28 is not enough. An empty
    // target is picked when it lies in the selection, edges included, so 3:9 is picked by 3:4–3:9
    // and 3:10 is not.
    const std::vector<Case> cases = {
        {statement, at(1, 0), true},             // the start of the statement
        {statement, at(1, 28), true},            // its end
        {statement, at(1, 12), true},
        {statement, at(0, 5), false},
        {statement, at(2, 0), false},
        {statement, range(0, 0, 1, 0), false},   // ends where the statement starts: no overlap
        {statement, range(0, 0, 1, 1), true},
        {statement, range(1, 28, 2, 0), false},  // starts where it ends
        {statement, range(1, 27, 2, 0), true},
        {statement, range(0, 0, 5, 0), true},
        {at(3, 4), range(3, 4, 3, 9), true},     // an empty target inside the selection, edges included
        {at(3, 9), range(3, 4, 3, 9), true},
        {at(3, 10), range(3, 4, 3, 9), false},
        {at(3, 4), at(3, 4), true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(selection_picks(test.target, test.selection), test.picked)
            << "target " << test.target << " selection " << test.selection;
    }
}

// The closing brace is left off, so tests either append "}" or add members first.
const std::string metadata_head = R"({"name": "Acme", "version": "1", "author": "a", "license": "l", "abstract": "a")";

// A distribution "dist" (the workspace root) with its own modules, and an external module root
// "lib". Only the distribution's modules are indexed.
class ImportFixes : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("dist/vesk-distribution.json", metadata_head + "}");
        tree.write("dist/modules/Own.vkm", "function own() { return 1; }\n");
        tree.write("dist/modules/Tools/Net.vkm", "function fetch(url) { return url; }\n");
        tree.write("dist/modules/Other.vkm", "function other() { return 2; }\n");
        // Web/Client lives only in lib, outside the distribution, so importing it from dist
        // triggers a missing-dependency warning.
        tree.write("lib/Web/Client.vkm", "function get(url) { return url; }\n");
    }

    // With no roots given, dist is the only workspace root. Both dist/modules and lib are always
    // module roots.
    Analyzer analyzer(std::vector<fs::path> roots = {}) const {
        if (roots.empty()) roots = {tree / "dist"};
        return Analyzer::with_module_roots(std::move(roots), {tree / "dist/modules", tree / "lib"});
    }

    std::vector<ImportFix> fixes_for(const std::string& relative, const std::string& text, Range selection) const {
        // Each call builds a fresh analyzer, so files written between calls, such as a rewritten
        // metadata file or a new module, are seen.
        Analyzer store = analyzer();
        const std::string uri = file_uri(tree / relative);
        store.upsert_document(uri, text);
        return store.import_fixes(uri, selection);
    }

    TempTree tree;
};

TEST_F(ImportFixes, AnUnresolvedImportCanBeRemovedOrCreated) {
    const std::string text = "say 1;\nfrom Missing/Thing import x;\nsay 2;\n";
    const auto fixes = fixes_for("dist/scripts/run.vks", text, at(1, 0));
    // Both fixes hang on the same unresolved-import diagnostic: first removal, then creation.
    ASSERT_EQ(titles(fixes), (std::vector<std::string>{"Remove unresolved import `Missing/Thing`", "Create module `Missing/Thing`"}));
    EXPECT_EQ(fixes[0].diagnostic.code, "unresolved-import");
    EXPECT_EQ(fixes[0].diagnostic, fixes[1].diagnostic);
    EXPECT_EQ(text_edit(fixes[0]), (WorkspaceTextEdit{file_uri(tree / "dist/scripts/run.vks"), range(1, 0, 2, 0), ""}));
    // The new module goes under the distribution's modules directory, its path split into
    // directories and given the .vkm extension.
    EXPECT_EQ(std::get<fs::path>(fixes[1].action), tree / "dist/modules/Missing/Thing.vkm");

    // Outside the statement nothing is offered; a try-import that does not resolve needs no fix.
    EXPECT_TRUE(fixes_for("dist/scripts/run.vks", text, at(2, 1)).empty());
    // The caret at 2:1 is outside the statement, so no fix is offered. An unresolved try-import
    // has no fix.
    EXPECT_TRUE(fixes_for("dist/scripts/run.vks", "from Missing/Thing try import x;\n", at(0, 3)).empty());
}

TEST_F(ImportFixes, NewModulesGoUnderTheDistributionRootElseTheWorkspaceRoot) {
    struct Case {
        std::string name;
        std::vector<fs::path> roots;
        fs::path expected;
    };
    tree.make_directory("plain");
    // A root inside dist uses dist's modules directory, even though the root is dist/sub. A root
    // outside every distribution gets a modules directory of its own.
    const std::vector<Case> cases = {
        {"a root nested in a distribution", {tree / "dist/sub"}, tree / "dist/modules/a/b.vkm"},
        {"a root outside every distribution", {tree / "plain"}, tree / "plain/modules/a/b.vkm"},
    };
    for (const auto& test : cases) {
        tree.make_directory(test.roots.front());
        Analyzer store = analyzer(test.roots);
        const std::string uri = file_uri(test.roots.front() / "x.vks");
        store.upsert_document(uri, "from a/b import c;\n");
        const auto fixes = store.import_fixes(uri, at(0, 0));
        // The first fix is the removal; the second holds the path to create.
        ASSERT_EQ(fixes.size(), 2u) << test.name;
        EXPECT_EQ(std::get<fs::path>(fixes[1].action), test.expected) << test.name;
    }
}

TEST_F(ImportFixes, AMissingDependencyIsAddedToTheMetadataFile) {
    struct Case {
        std::string name;
        std::string metadata;
        std::optional<std::string> rewritten;  // none: no fix
    };
    // The fix replaces the whole metadata file, re-printed with members sorted by key, two-space
    // indents and a final line feed. The new dependency is added with version "0" among the others
    // in key order, for example Alpha, Web/Client, Zed. A dependencies value that is not an
    // object, a top level that is not an object, or text that is not JSON gives no fix, as does a
    // value nested 300000 levels deep.
    const std::vector<Case> cases = {
        {"no dependencies member", metadata_head + "}",
         "{\n  \"abstract\": \"a\",\n  \"author\": \"a\",\n  \"dependencies\": {\n    \"Web/Client\": \"0\"\n  },\n"
         "  \"license\": \"l\",\n  \"name\": \"Acme\",\n  \"version\": \"1\"\n}\n"},
        {"members out of order", R"({"version": "1", "name": "Acme", "dependencies": {"Zed": "2", "Alpha": "1"}})",
         "{\n  \"dependencies\": {\n    \"Alpha\": \"1\",\n    \"Web/Client\": \"0\",\n    \"Zed\": \"2\"\n  },\n"
         "  \"name\": \"Acme\",\n  \"version\": \"1\"\n}\n"},
        {"an empty dependencies object", R"({"version": "1", "name": "Acme", "dependencies": {}})",
         "{\n  \"dependencies\": {\n    \"Web/Client\": \"0\"\n  },\n  \"name\": \"Acme\",\n  \"version\": \"1\"\n}\n"},
        {"dependencies not an object", R"({"name": "Acme", "dependencies": []})", std::nullopt},
        {"dependencies null", R"({"name": "Acme", "dependencies": null})", std::nullopt},
        {"not a JSON object", "[1]", std::nullopt},
        {"not JSON", "{", std::nullopt},
        // Rewriting prints the whole value, one level of recursion per level of nesting.
        {"nested past the limit",
         R"({"version": "1", "name": "Acme", "dependencies": {}, "x": )" + std::string(300000, '[') +
             std::string(300000, ']') + "}",
         std::nullopt},
    };
    for (const auto& test : cases) {
        // The metadata is overwritten before each case, and fixes_for builds an analyzer that
        // reads it afresh.
        tree.write("dist/vesk-distribution.json", test.metadata);
        const auto fixes = fixes_for("dist/scripts/run.vks", "from Web/Client import fetch;\n", at(0, 0));
        if (!test.rewritten) {
            // The warning may still be there (an unreadable dependency list declares nothing);
            // without an edit there is no fix.
            EXPECT_TRUE(fixes.empty()) << test.name;
            continue;
        }
        ASSERT_EQ(titles(fixes), (std::vector<std::string>{"Add `Web/Client` to vesk-distribution.json dependencies"}))
            << test.name;
        EXPECT_EQ(fixes[0].diagnostic.code, "missing-dependency");
        const auto& edit = text_edit(fixes[0]);
        EXPECT_EQ(edit.uri, *support::path_to_uri(tree / "dist/vesk-distribution.json"));
        // The edit's range is the full text of the old metadata, so the entire file is replaced.
        EXPECT_EQ(edit.range, full_text_range(test.metadata)) << test.name;
        EXPECT_EQ(edit.new_text, *test.rewritten) << test.name;
    }
}

TEST_F(ImportFixes, DependencyEditsRespectCoverageAndTheInnermostDistribution) {
    // The nested distribution already declares Other.
    tree.write("dist/inner/vesk-distribution.json", metadata_head + R"(, "dependencies": {"Other": "1"}})");
    const Analyzer store = analyzer({tree / "dist", tree / "dist/inner"});
    const Workspace& workspace = store.workspace();
    // A declared prefix covers the module; the rewrite is refused.
    tree.write("dist/vesk-distribution.json", metadata_head + R"(, "dependencies": {"Web": "1"}})");
    EXPECT_FALSE(workspace.add_dependency_edit(file_uri(tree / "dist/a.vks"), "Web/Client"));
    // Webby is not covered by Web, since coverage goes by whole path segments, so this edit is
    // made.
    EXPECT_TRUE(workspace.add_dependency_edit(file_uri(tree / "dist/a.vks"), "Webby"));
    // A document in the nested distribution edits that one's metadata file.
    const auto inner = workspace.add_dependency_edit(file_uri(tree / "dist/inner/x/a.vks"), "Web/Client");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->uri, *support::path_to_uri(tree / "dist/inner/vesk-distribution.json"));
    // The inner file's rewrite keeps Other and places Web/Client after it in key order.
    EXPECT_NE(inner->new_text.find("\"Other\": \"1\",\n    \"Web/Client\": \"0\""), std::string::npos) << inner->new_text;
    // Outside every distribution, or without a file path, there is nothing to edit.
    EXPECT_FALSE(workspace.add_dependency_edit(file_uri(tree / "lib/a.vks"), "Web/Client"));
    EXPECT_FALSE(workspace.add_dependency_edit("untitled:1", "Web/Client"));
}

TEST_F(ImportFixes, RemovingAnUnresolvedImportTakesItsWholeLinesOrExactlyTheStatement) {
    const struct {
        std::string name;
        std::string text;
        Range removed;
    } cases[] = {
        {"over several lines: all of them", "say 1;\nfrom Missing/Thing import\n    x,\n    y;\nsay 2;\n", range(1, 0, 4, 0)},
        {"indented, with blanks after it", "  from Missing/Thing import x; \nsay 2;\n", range(0, 0, 1, 0)},
        {"over the last lines without line feed", "say 1;\nfrom Missing/Thing\nimport x;", range(1, 0, 2, 9)},
        {"code before it on its first line", "say 1; from Missing/Thing import\n  x;\nsay 2;\n", range(0, 7, 1, 4)},
        {"code after it on its last line", "from Missing/Thing import\n  x; say 2;\n", range(0, 0, 1, 4)},
        {"a comment after it", "from Missing/Thing import x; // why\n", range(0, 0, 0, 28)},
    };
    for (const auto& test : cases) {
        // The selection spans every line, so the statement is always picked.
        const auto fixes = fixes_for("dist/scripts/run.vks", test.text, range(0, 0, 9, 0));
        ASSERT_FALSE(fixes.empty()) << test.name;
        ASSERT_EQ(fixes[0].title, "Remove unresolved import `Missing/Thing`") << test.name;
        EXPECT_EQ(text_edit(fixes[0]).range, test.removed) << test.name;
    }
}

TEST_F(ImportFixes, AnUndefinedNameIsImportedFromTheOneModuleDeclaringIt) {
    const std::string uses_fetch = "function go() { return fetch(1); }\n";
    struct Case {
        std::string name;
        std::string text;
        Range selection;
        std::optional<WorkspaceTextEdit> edit;  // none: no fix
    };
    const std::string uri = file_uri(tree / "dist/scripts/run.vks");
    // Fetch starts at 0:23 in "function go() { return fetch(1); }", so a caret there picks the
    // undefined name, while 0:3 on the keyword does not. The import is inserted at 0:0 when there
    // are no imports, otherwise at the start of the line after the last import's last line.
    const std::vector<Case> cases = {
        {"no imports: at the very start", uses_fetch, at(0, 23),
         WorkspaceTextEdit{uri, at(0, 0), "from Tools/Net import fetch;\n"}},
        {"after the last import line", "from Own import own;\nfrom Other import other;\n" + uses_fetch, at(2, 25),
         WorkspaceTextEdit{uri, at(2, 0), "from Tools/Net import fetch;\n"}},
        {"after the last line of a last import over several lines",
         "from Own import own;\nfrom Other import\n    other;\n" + uses_fetch, at(3, 25),
         WorkspaceTextEdit{uri, at(3, 0), "from Tools/Net import fetch;\n"}},
        {"selection elsewhere", uses_fetch, at(0, 3), std::nullopt},
    };
    for (const auto& test : cases) {
        const auto fixes = fixes_for("dist/scripts/run.vks", test.text, test.selection);
        std::vector<ImportFix> name_fixes;
        // Fixes for other diagnostics are ignored; only those for the undefined name are checked.
        for (const auto& fix : fixes) {
            if (fix.diagnostic.code == "undefined-local") name_fixes.push_back(fix);
        }
        if (!test.edit) {
            EXPECT_TRUE(name_fixes.empty()) << test.name;
            continue;
        }
        ASSERT_EQ(titles(name_fixes), (std::vector<std::string>{"Import `fetch` from `Tools/Net`"})) << test.name;
        EXPECT_EQ(text_edit(name_fixes[0]), *test.edit) << test.name;
        EXPECT_EQ(name_fixes[0].diagnostic.message, "Undefined local `fetch`");
    }
}

// "from Own import own; // own things" is 34 characters long. The import goes at 1:34 and opens
// with a line feed, so it starts a line of its own.
TEST_F(ImportFixes, AnImportOnTheLastLineWithoutLineFeedKeepsItsLine) {
    // Written right after the last character, the new import would join the comment there.
    const std::string text = "function go() { return fetch(1); }\nfrom Own import own; // own things";
    const auto fixes = fixes_for("dist/scripts/run.vks", text, at(0, 24));
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(text_edit(fixes[0]).range, at(1, 34));
    EXPECT_EQ(text_edit(fixes[0]).new_text, "\nfrom Tools/Net import fetch;\n");
}

TEST_F(ImportFixes, OnlyANameDeclaredByExactlyOneModuleGetsAnImport) {
    const std::string text = "function go() { return other(1); }\n";
    // A script outside the module roots declares it too: it has no module name, so one remains.
    tree.write("dist/scripts/helpers.vks", "function other() { return 3; }\n");
    ASSERT_EQ(titles(fixes_for("dist/scripts/run.vks", text, at(0, 24))),
              (std::vector<std::string>{"Import `other` from `Other`"}));
    // A second module declaring it makes the choice ambiguous.
    tree.write("dist/modules/Again.vkm", "function other() { return 4; }\n");
    EXPECT_TRUE(fixes_for("dist/scripts/run.vks", text, at(0, 24)).empty());
}

TEST_F(ImportFixes, UnknownDocumentsHaveNoFixes) {
    // A URI that was never upserted gets no fixes, even though its path lies inside the
    // distribution.
    EXPECT_TRUE(analyzer().import_fixes(file_uri(tree / "dist/none.vks"), at(0, 0)).empty());
}

}  // namespace
}  // namespace vesk::analysis
