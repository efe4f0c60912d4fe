/*
 * Tests how a Workspace is built and queried, using real files made by TempTree. Roots and module
 * roots are ordered and deduplicated. Distributions are found by an upward search for
 * vesk-distribution.json, and broken metadata is reported as diagnostics keyed by the file's URI.
 * Module names are mapped to files and back, lexically and through canonical paths. Each test
 * passes a FakeEnvironment's lookup, so it controls which variables Workspace sees and can check
 * which ones were read. Other tests check that file URIs percent-encode names, round-trip, and
 * survive arbitrary input.
 */
#include "analysis/project/workspace.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/file_uri.hpp"
#include "support/module_directories.hpp"
#include "temp_tree.hpp"

namespace vesk::analysis {
namespace {

namespace fs = std::filesystem;
using support::EnvironmentLookup;
using test::TempTree;

// Well-formed metadata with two dependency keys, which the tests expect back as the sorted set
// {"std/extra", "web"}.
constexpr std::string_view valid_metadata =
    R"({"name": "Acme", "version": "1.0", "author": "A", "license": "MIT", "abstract": "x",
        "dependencies": {"web": "1", "std/extra": "2"}})";

// An environment with fixed variables that remembers which ones were asked for.
struct FakeEnvironment {
    // The transparent comparator lets find take the string_view passed to the lookup without
    // building a std::string.
    std::map<std::string, std::string, std::less<>> variables;
    // Every queried name is recorded, found or not, so a test can assert that the environment was
    // never consulted.
    std::vector<std::string> asked;

    EnvironmentLookup lookup() {
        // The lambda captures this, so the FakeEnvironment must outlive every call of the returned
        // lookup.
        return [this](std::string_view name) -> std::optional<std::string> {
            asked.emplace_back(name);
            const auto found = variables.find(name);
            if (found == variables.end()) return std::nullopt;
            return found->second;
        };
    }
};

// Converts paths to text so expectations compare exactly, including trailing separators such as
// the one kept on "/var/lib/vesk/modules/".
std::vector<std::string> texts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& path : paths) out.push_back(path.string());
    return out;
}

TEST(FileUri, PathsBecomeCanonicalPercentEncodedUris) {
    TempTree tree;
    // The name holds a space, non-ASCII bytes and the characters %, # and ?, each of which must be
    // escaped in a URI.
    const fs::path file = tree.write("a b/caf\xC3\xA9%#?.vkm");
    const auto uri = support::path_to_uri(file);
    ASSERT_TRUE(uri);
    // Space becomes %20, % becomes %25, # becomes %23 and ? becomes %3F, and each non-ASCII byte
    // is encoded on its own. This equality relies on tree.root() already being canonical, because
    // path_to_uri resolves links.
    EXPECT_EQ(*uri, "file://" + tree.root().string() + "/a%20b/caf%C3%A9%25%23%3F.vkm");
    EXPECT_EQ(support::uri_to_path(*uri), file);

    // Links are resolved.
    tree.symlink(tree / "a b", "link");
    // Reaching the file through the link gives the same URI as the direct path.
    EXPECT_EQ(support::path_to_uri(tree / "link" / file.filename()), uri);
    // A file that does not exist gets no URI.
    EXPECT_EQ(support::path_to_uri(tree / "missing.vkm"), std::nullopt);
}

// Arbitrary bytes never crash the conversions and checks that take text from the editor or disk.
TEST(FileUri, ArbitraryTextIsHandled) {
    // A fixed seed makes the 2000 inputs the same on every run.
    std::uint64_t state = 12345;
    using namespace std::string_literals;
    // The s suffix keeps the embedded \x00 and the bytes after it; a plain literal would end the
    // string at the NUL.
    const std::string alphabet = "file:/%2Fa.vkm?#[]@\\ \x00\xFF\xC3\xA9localhost"s;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // The length is 0 to 39, taken from the state before this round's characters are drawn.
        const int length = static_cast<int>(state % 40);
        for (int i = 0; i < length; ++i) {
            // A linear congruential step; the character is picked from the high bits, whose period
            // is much longer than that of the low bits.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            text += alphabet[(state >> 33U) % alphabet.size()];
        }
        // One extra step means a round with zero characters still changes the next round's length.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Rejected input may give no path, but any path produced must be absolute and free of NUL
        // bytes.
        if (const auto path = support::uri_to_path(text)) {
            EXPECT_TRUE(path->is_absolute()) << text;
            EXPECT_EQ(path->native().find('\0'), std::string::npos) << text;
        }
        (void)module_name_under_root(text, "/w");
    }
}

TEST(Workspace, RootsAreSortedAndDeduplicatedBeforeTheirModuleRoots) {
    FakeEnvironment environment;
    const Workspace workspace =
        Workspace::with_module_roots({"/w/b", "/w/a", "/w/b/"}, {"/opt/m", "/w/a/modules/", "/opt/m"},
                                     environment.lookup());
    // "/w/b" and "/w/b/" collapse into one root, and roots are sorted whatever order they are
    // given in.
    EXPECT_EQ(texts(workspace.roots), (std::vector<std::string>{"/w/a", "/w/b"}));
    // Each root's modules directory comes first, in root order, then the configured roots. The
    // configured "/w/a/modules/" repeats a default and "/opt/m" repeats itself, so both are
    // dropped.
    EXPECT_EQ(texts(workspace.module_roots),
              (std::vector<std::string>{"/w/a/modules", "/w/b/modules", "/opt/m"}));
    // Configured module roots replace every default: the environment is not read at all.
    EXPECT_TRUE(environment.asked.empty());
    // None of these paths exist, so no distributions or module names are found.
    EXPECT_TRUE(workspace.distributions.empty());
    EXPECT_TRUE(workspace.module_names.empty());
}

// (The default module roots themselves are the environment's test, in support.)
TEST(Workspace, DefaultModuleRootsRepeatingAnEarlierEntryAreDropped) {
    // The first occurrence stays.
    FakeEnvironment repeating;
    // A colon-separated list whose first entry equals the root's own modules directory; the second
    // entry keeps its text, trailing slash included.
    repeating.variables = {{"VESKLIB", "/w/modules:/var/lib/vesk/modules/"}};
    // An empty list of configured module roots lets the defaults come from the environment.
    const Workspace workspace = Workspace::with_module_roots({"/w"}, {}, repeating.lookup());
    EXPECT_EQ(texts(workspace.module_roots),
              (std::vector<std::string>{"/w/modules", "/var/lib/vesk/modules/"}));
}

TEST(Workspace, DistributionRootsAddTheirModuleDirectories) {
    TempTree tree;
    tree.write("dist/vesk-distribution.json", valid_metadata);
    FakeEnvironment environment;

    const Workspace at_root = Workspace::with_module_roots({tree / "dist"}, {"/m"}, environment.lookup());
    // A root that is itself a distribution adds its modules and inc directories ahead of the
    // configured root.
    EXPECT_EQ(at_root.module_roots,
              (std::vector<fs::path>{tree / "dist/modules", tree / "dist/inc", "/m"}));

    const Workspace inside = Workspace::with_module_roots({tree / "dist/sub/deeper"}, {"/m"}, environment.lookup());
    // A root nested in the distribution keeps its own modules directory first. The distribution
    // found above it then adds dist/modules and dist/inc, and its dependencies are read from the
    // metadata.
    EXPECT_EQ(inside.module_roots, (std::vector<fs::path>{tree / "dist/sub/deeper/modules", tree / "dist/modules",
                                                          tree / "dist/inc", "/m"}));
    ASSERT_EQ(inside.distributions.size(), 1U);
    EXPECT_EQ(inside.distributions[0].root, tree / "dist");
    EXPECT_EQ(inside.distributions[0].dependencies, (std::set<std::string>{"std/extra", "web"}));
    EXPECT_TRUE(inside.metadata_diagnostics.empty());
}

TEST(Workspace, FindDistributionRootWantsARegularFile) {
    TempTree tree;
    tree.write("outer/vesk-distribution.json", "{}");
    tree.make_directory("outer/inner/vesk-distribution.json");  // a directory does not count
    tree.write("elsewhere/real.json", "{}");
    tree.symlink(tree / "elsewhere/real.json", "outer/linked/vesk-distribution.json");
    tree.symlink(tree / "nowhere.json", "outer/dangling/vesk-distribution.json");

    // The search climbs from a path that need not exist. It passes over inner, whose marker is a
    // directory, and stops at outer.
    EXPECT_EQ(find_distribution_root(tree / "outer/inner/a/b"), tree / "outer");
    // A symlink to a regular file counts, and the trailing slash is absent from the result.
    EXPECT_EQ(find_distribution_root(tree / "outer/linked/"), tree / "outer/linked");
    // A dangling link does not count, so the search continues upward to outer.
    EXPECT_EQ(find_distribution_root(tree / "outer/dangling"), tree / "outer");
    // Nothing above elsewhere holds a marker, so there is no distribution root.
    EXPECT_EQ(find_distribution_root(tree / "elsewhere"), std::nullopt);
}

TEST(Workspace, DistributionsAreSortedWithTheirMetadataDiagnostics) {
    TempTree tree;
    tree.write("b/vesk-distribution.json", "{");
    tree.write("a/vesk-distribution.json", valid_metadata);
    tree.write("c/vesk-distribution.json", "{\"name\": \"\xFF\"}");  // not UTF-8: unreadable as text
    // Valid metadata behind a byte-order mark, and followed by a NUL byte and more: not JSON, so
    // their dependencies do not count.
    tree.write("d/vesk-distribution.json", "\xEF\xBB\xBF" + std::string(valid_metadata));
    tree.write("e/vesk-distribution.json", std::string(valid_metadata) + '\0' + "{");
    FakeEnvironment environment;
    // Roots b/x and b lead to the same distribution, which is listed once; the order of the roots
    // given does not matter.
    const Workspace workspace = Workspace::with_module_roots(
        {tree / "c", tree / "b/x", tree / "e", tree / "b", tree / "d", tree / "a/y"}, {"/m"}, environment.lookup());

    ASSERT_EQ(workspace.distributions.size(), 5U);
    // Distributions come back sorted by root path. Only a has usable metadata; the others keep an
    // entry with no dependencies.
    EXPECT_EQ(workspace.distributions[0], (Distribution{tree / "a", {"std/extra", "web"}}));
    EXPECT_EQ(workspace.distributions[1], (Distribution{tree / "b", {}}));
    EXPECT_EQ(workspace.distributions[2], (Distribution{tree / "c", {}}));
    EXPECT_EQ(workspace.distributions[3], (Distribution{tree / "d", {}}));
    EXPECT_EQ(workspace.distributions[4], (Distribution{tree / "e", {}}));

    const std::string uri_c = *support::path_to_uri(tree / "c/vesk-distribution.json");
    // Four diagnostics, one for each broken file (b, c, d and e), none for a. Each is keyed by the
    // URI of the metadata file.
    ASSERT_EQ(workspace.metadata_diagnostics.size(), 4U);
    for (const char* invalid : {"b", "d", "e"}) {
        const std::string uri = *support::path_to_uri(tree / invalid / "vesk-distribution.json");
        ASSERT_EQ(workspace.metadata_diagnostics.at(uri).size(), 1U) << invalid;
        EXPECT_EQ(workspace.metadata_diagnostics.at(uri)[0].code, "metadata-invalid-json") << invalid;
    }
    // Bytes that are not UTF-8 are reported as unreadable, not as invalid JSON, with an empty
    // range and Error severity.
    EXPECT_EQ(workspace.metadata_diagnostics.at(uri_c),
              (std::vector<Diagnostic>{{.message = "Could not read vesk-distribution.json",
                                        .source = "vesk-package",
                                        .code = "metadata-unreadable",
                                        .range = {},
                                        .severity = DiagnosticSeverity::Error}}));
}

TEST(Workspace, ModuleNamesListModuleFilesUnderEveryModuleRoot) {
    TempTree tree;
    tree.write("w/modules/std/io.vkm");
    tree.write("w/modules/std/deep/er/x.vkm");
    tree.write("w/modules/app.vkm");
    tree.write("w/modules/script.vks");
    tree.write("w/modules/UPPER.VKM");
    tree.write("w/modules/notes.txt");
    tree.write("w/modules/.vkm");
    tree.write("w/modules/bad\xFFname.vkm");
    tree.make_directory("w/modules/dir.vkm");
    tree.write("outside/pkg/linked.vkm");
    tree.symlink(tree / "outside/pkg", "w/modules/via-dir-link");       // not followed
    tree.symlink(tree / "outside/pkg/linked.vkm", "w/modules/file.vkm");  // followed
    tree.write("extra/more/thing.vkm");

    FakeEnvironment environment;
    const Workspace workspace = Workspace::with_module_roots(
        {tree / "w"}, {tree / "missing", tree / "extra"}, environment.lookup());
    // Only lowercase .vkm files that are, or link to, regular files count, named by their path
    // relative to the module root without the extension. So script.vks, UPPER.VKM, notes.txt, the
    // bare .vkm and the directory dir.vkm are absent. The directory link is not entered, the
    // missing module root is skipped, and the invalid byte in a name comes back as the replacement
    // character.
    EXPECT_EQ(workspace.module_names, (std::set<std::string>{"app", "bad\xEF\xBF\xBDname", "file", "more/thing",
                                                             "std/deep/er/x", "std/io"}));
}

TEST(Workspace, ResolveModulePathPrefersModulesThenEarlierRoots) {
    TempTree tree;
    tree.write("first/x/y.vkm");
    tree.write("first/x/y.vks");
    tree.write("first/s/t.vks");
    tree.write("second/s/t.vkm");
    tree.write("second/only.vkm");
    tree.make_directory("first/dir.vkm");
    tree.write("secret.vkm");
    FakeEnvironment environment;
    const Workspace workspace =
        Workspace::with_module_roots({}, {tree / "first", tree / "second"}, environment.lookup());

    struct Case {
        std::string module;
        std::optional<fs::path> path;
    };
    const Case cases[] = {
        {"x/y", tree / "first/x/y.vkm"},
        {"s/t", tree / "first/s/t.vks"},
        {"only", tree / "second/only.vkm"},
        {"dir", std::nullopt},
        {"missing", std::nullopt},
        {"", std::nullopt},
        {"../secret", std::nullopt},
        {"x/../../secret", std::nullopt},
        {"/etc/passwd", std::nullopt},
    };
    // Root order decides before extension: s/t resolves to first's .vks although second has a
    // .vkm, while x/y picks .vkm within first. The directory dir.vkm does not match. Empty,
    // absolute and root-leaving names resolve to nothing, even though secret.vkm exists.
    for (const Case& c : cases) EXPECT_EQ(workspace.resolve_module_path(c.module), c.path) << c.module;
    EXPECT_EQ(workspace.resolve_module_uri("x/y"), support::path_to_uri(tree / "first/x/y.vkm"));
    EXPECT_EQ(workspace.resolve_module_uri("missing"), std::nullopt);

    // The disk is consulted on every call.
    tree.write("first/late.vkm");
    // No result is cached: a file created after construction is found.
    EXPECT_EQ(workspace.resolve_module_path("late"), tree / "first/late.vkm");
}

TEST(Workspace, ModuleNameUnderRoot) {
    struct Case {
        std::string file;
        std::string root;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"/w/modules/std/io.vkm", "/w/modules", "std/io"},
        {"/w/modules/std/io.vks", "/w/modules/", "std/io"},
        {"/w/modules//a.b.vkm", "/w/modules", "a.b"},
        {"/w/modules/std/io.VKM", "/w/modules", std::nullopt},
        {"/w/modules/std/io.txt", "/w/modules", std::nullopt},
        {"/w/modules/std/io", "/w/modules", std::nullopt},
        {"/w/modulesx/io.vkm", "/w/modules", std::nullopt},
        {"/w/io.vkm", "/w/modules", std::nullopt},
        {"/w/modules.vkm", "/w/modules.vkm", std::nullopt},
    };
    // The comparison is lexical, and none of these paths exist. A trailing slash on the root and a
    // doubled separator are accepted, and the extension must be exactly .vkm or .vks. A sibling
    // that shares the root's text prefix, or a file equal to the root itself, gets no name.
    for (const Case& c : cases) EXPECT_EQ(module_name_under_root(c.file, c.root), c.name) << c.file;
}

TEST(Workspace, ModuleNameForUri) {
    TempTree tree;
    tree.write("w/modules/std/io.vkm");
    tree.write("w/modules/notes.txt");
    tree.symlink(tree / "w/modules", "alias");
    FakeEnvironment environment;
    const Workspace workspace = Workspace::with_module_roots({tree / "w"}, {"/m"}, environment.lookup());
    const std::string base = "file://" + tree.root().string();

    EXPECT_EQ(workspace.module_name_for_uri(base + "/w/modules/std/io.vkm"), "std/io");
    // Files that do not exist still have a name when the plain comparison succeeds.
    EXPECT_EQ(workspace.module_name_for_uri(base + "/w/modules/new/mod.vks"), "new/mod");
    // A plain match under a root still needs a module extension.
    EXPECT_EQ(workspace.module_name_for_uri(base + "/w/modules/notes.txt"), std::nullopt);
    // A URI naming a host and a URI that is not a file URI both give no name.
    EXPECT_EQ(workspace.module_name_for_uri("file://elsewhere" + tree.root().string() + "/w/modules/std/io.vkm"),
              std::nullopt);
    EXPECT_EQ(workspace.module_name_for_uri("untitled:Untitled-1"), std::nullopt);
    // Through a link, the canonical paths are compared; "/m" does not exist, but it comes after
    // the root that matches.
    EXPECT_EQ(workspace.module_name_for_uri(base + "/alias/std/io.vkm"), "std/io");

    // When the first module root does not exist, the canonical comparison stops at once.
    tree.write("later/lib/x.vkm");
    tree.symlink(tree / "later/lib", "lib-alias");
    const Workspace missing_first =
        Workspace::with_module_roots({}, {tree / "missing", tree / "later/lib"}, environment.lookup());
    // The plain comparison still matches later/lib.
    EXPECT_EQ(missing_first.module_name_for_uri(base + "/later/lib/x.vkm"), "x");
    // Through the alias only the canonical comparison could match, and it stops at the missing
    // first root, so no name results.
    EXPECT_EQ(missing_first.module_name_for_uri(base + "/lib-alias/x.vkm"), std::nullopt);
}

TEST(Workspace, NewWorkspaceModulePath) {
    TempTree tree;
    tree.write("dist/vesk-distribution.json", valid_metadata);
    FakeEnvironment environment;
    const Workspace inside =
        Workspace::with_module_roots({tree / "dist/z", tree / "dist/a"}, {"/m"}, environment.lookup());
    // Roots dist/a and dist/z lie inside the distribution, so new modules go under the
    // distribution's modules directory, not under either root.
    EXPECT_EQ(inside.new_workspace_module_path("a/b"), tree / "dist/modules/a/b.vkm");
    // A name that would leave the modules directory gives no path.
    EXPECT_EQ(inside.new_workspace_module_path("../escape"), std::nullopt);

    const Workspace plain = Workspace::with_module_roots({tree / "plain"}, {"/m"}, environment.lookup());
    // Without a distribution the root's own modules directory is used, and computing the path
    // creates nothing on disk.
    EXPECT_EQ(plain.new_workspace_module_path("a/b"), tree / "plain/modules/a/b.vkm");
    EXPECT_FALSE(fs::exists(tree / "plain"));

    const Workspace empty = Workspace::with_module_roots({}, {"/m"}, environment.lookup());
    // With no roots there is nowhere to place a new module.
    EXPECT_EQ(empty.new_workspace_module_path("a/b"), std::nullopt);
}

}  // namespace
}  // namespace vesk::analysis
