/*
 * Tests the diagnostics a workspace gives for imports. An unresolved import is an error whose
 * message lists the module roots searched. Dependency_covers matches whole path segments. A
 * missing-dependency warning comes only for a module found outside the document's innermost
 * distribution and not covered by that distribution's declared dependencies. The fixture builds
 * nested distributions and a lib module root in a temporary tree. Check wraps a path as a file URI
 * and pairs it with a fake import whose module range is fixed.
 */
#include <gtest/gtest.h>

#include "support/file_uri.hpp"
#include "analysis/syntax/imports.hpp"
#include "analysis/project/workspace.hpp"
#include "temp_tree.hpp"

namespace vesk::analysis {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

// The module range starts at 2:5 and spans the module's length, so "x/y" gives 2:5–2:8, as the
// expected diagnostics state. The statement range is fixed at 2:0–2:30.
Import import_of(std::string module) {
    Import import;
    import.module = std::move(module);
    import.module_range = {{2, 5}, {2, 5 + static_cast<std::uint32_t>(import.module.size())}};
    import.range = {{2, 0}, {2, 30}};
    return import;
}

// The required metadata members come first, and dependencies is spliced in as raw JSON text, so
// callers pass an object literal.
std::string metadata_with_dependencies(std::string_view dependencies) {
    return R"({"name": "Acme", "version": "1", "author": "a", "license": "l", "abstract": "a", "dependencies": )" +
           std::string(dependencies) + "}";
}

TEST(ImportDiagnostics, UnresolvedImportNamesTheSearchedRoots) {
    Workspace workspace;
    // With no module roots, the message says no search paths are available instead of listing any.
    const Diagnostic none = workspace.unresolved_import_diagnostic(import_of("x/y"));
    EXPECT_EQ(none, (Diagnostic{.message = "Could not resolve module `x/y`. No module search paths are available.",
                                .source = "vesk-module",
                                .code = "unresolved-import",
                                .range = {{2, 5}, {2, 8}},
                                .severity = DiagnosticSeverity::Error}));

    // The roots are listed in order, joined by ", " and ended with a period. The invalid byte in
    // the last root is shown as the Unicode replacement character.
    workspace.module_roots = {"/w/modules", "/opt/m", "/bad\xFF"};
    EXPECT_EQ(workspace.unresolved_import_diagnostic(import_of("x/y")).message,
              "Could not resolve module `x/y`. Searched module roots: /w/modules, /opt/m, /bad\xEF\xBF\xBD.");
}

TEST(ImportDiagnostics, DependencyCoverage) {
    struct Case {
        std::string dependency;
        std::string module;
        bool covers;
    };
    // A dependency covers a module equal to it, or one that continues it after a "/". "web"
    // therefore covers "web/client" but neither "webclient" nor "we", and a longer dependency
    // never covers a shorter module.
    const Case cases[] = {
        {"web", "web", true},         {"web", "web/client", true}, {"web", "webclient", false},
        {"web", "we", false},         {"web/client", "web", false}, {"a/b", "a/b/c/d", true},
    };
    for (const Case& c : cases) EXPECT_EQ(dependency_covers(c.dependency, c.module), c.covers) << c.module;
}

class MissingDependency : public testing::Test {
protected:
    void SetUp() override {
        // Dist declares web and a/b. The nested dist/sub declares only ext.
        tree.write("dist/vesk-distribution.json", metadata_with_dependencies(R"({"web": "1", "a/b": "2"})"));
        tree.write("dist/sub/vesk-distribution.json", metadata_with_dependencies(R"({"ext": "1"})"));
        // The modules dist/modules/own and dist/inc/included lie inside the distribution; all the
        // others lie in the external lib root.
        for (const char* file : {"dist/modules/own.vkm", "dist/inc/included.vkm", "lib/web/client.vkm",
                                 "lib/webclient.vkm", "lib/perl.vkm", "lib/perlx.vkm", "lib/javascript.vkm",
                                 "lib/std/io.vkm", "lib/std.vkm", "lib/test/more.vks", "lib/ext.vkm",
                                 "lib/a/b/c.vkm", "lib/a/bc.vkm"}) {
            tree.write(file);
        }
        // Both distributions are workspace roots, and lib is the only module root.
        workspace = Workspace::with_module_roots({tree / "dist", tree / "dist/sub"}, {tree / "lib"});
    }

    std::optional<Diagnostic> check(const fs::path& document, const std::string& module) const {
        return workspace.missing_dependency_diagnostic("file://" + document.string(), import_of(module));
    }

    TempTree tree;
    Workspace workspace;
};

TEST_F(MissingDependency, OnlyUndeclaredModulesFromOutsideTheDistributionAreReported) {
    struct Case {
        std::string module;
        bool reported;
    };
    // Modules inside the distribution are never reported. Web/client is covered by web and a/b/c
    // by a/b, but webclient and a/bc are not. Perl, javascript, std/io and test/more are exempt
    // even though undeclared, yet perlx and std are reported, so the exemption is by exact name.
    // Nowhere resolves to no file and gets no warning here.
    const Case cases[] = {
        {"own", false},        {"included", false},  {"web/client", false}, {"webclient", true},
        {"perl", false},       {"perlx", true},      {"javascript", false}, {"std/io", false},
        {"std", true},         {"test/more", false}, {"ext", true},         {"a/b/c", false},
        {"a/bc", true},        {"nowhere", false},
    };
    // Only the path matters for finding the distribution; the document file is never read.
    const fs::path document = tree / "dist/modules/app.vkm";  // need not exist
    for (const Case& c : cases) {
        const auto diagnostic = check(document, c.module);
        EXPECT_EQ(diagnostic.has_value(), c.reported) << c.module;
    }
    // The warning comes from the package source and sits on the import's module range.
    EXPECT_EQ(check(document, "ext"),
              (Diagnostic{.message = "Import `ext` is not listed in vesk-distribution.json dependencies",
                          .source = "vesk-package",
                          .code = "missing-dependency",
                          .range = {{2, 5}, {2, 8}},
                          .severity = DiagnosticSeverity::Warning}));
}

TEST_F(MissingDependency, TheInnermostDistributionDecides) {
    // dist/sub declares ext but not web; its own modules directory does not hold dist's modules.
    const fs::path document = tree / "dist/sub/scripts/run.vks";
    // Ext is declared by dist/sub, so it is not reported. Web is declared only by the outer dist,
    // so web/client is reported. Own lives in dist/modules, outside dist/sub, so it is reported
    // too.
    EXPECT_FALSE(check(document, "ext"));
    EXPECT_TRUE(check(document, "web/client"));
    EXPECT_TRUE(check(document, "own"));
    EXPECT_EQ(workspace.innermost_distribution(document)->root, tree / "dist/sub");
    // Dist/subway is not inside dist/sub, so containment goes by path components, not string
    // prefix.
    EXPECT_EQ(workspace.innermost_distribution(tree / "dist/subway/x.vkm")->root, tree / "dist");
}

TEST_F(MissingDependency, NothingOutsideADistributionOrWithoutAFilePath) {
    // A document outside every distribution gets no warning and has no distribution.
    EXPECT_FALSE(check(tree / "elsewhere/app.vkm", "ext"));
    EXPECT_EQ(workspace.innermost_distribution(tree / "elsewhere/app.vkm"), nullptr);
    // An untitled URI has no file path to place it in a distribution.
    EXPECT_FALSE(workspace.missing_dependency_diagnostic("untitled:Untitled-1", import_of("ext")));
    // A file URI naming a host is not taken as a local path, so nothing is reported.
    EXPECT_FALSE(workspace.missing_dependency_diagnostic(
        "file://remote-host" + (tree / "dist/modules/app.vkm").string(), import_of("ext")));
}

}  // namespace
}  // namespace vesk::analysis
