// Which files indexing walks and reads: each directory once, never the kernel's pseudo file
// systems, only regular files, classified from a bounded first line and read up to a size limit.
#include "analysis/project/source_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "analysis/analyzer.hpp"
#include "analysis/project/directory_walk.hpp"
#include "support/file_uri.hpp"
#include "temp_tree.hpp"

namespace vesk::analysis {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

std::vector<std::string> walked_paths(const fs::path& root) {
    std::vector<std::string> paths;
    walk_directory_tree(root, [&](const fs::directory_entry&, const fs::path& relative) { paths.push_back(relative); });
    return paths;
}

// For each pseudo file system the host has, the directory itself and a symlink to it inside the
// tree must both yield no entries; a host lacking one of them skips that case.
TEST(WalkDirectoryTree, NeverEntersThePseudoFileSystems) {
    TempTree tree;
    tree.write("plain/a.vkm");
    for (const char* pseudo : {"/proc", "/sys", "/dev", "/proc/self", "/sys/kernel"}) {
        if (!fs::is_directory(pseudo)) continue;
        // Hashing the pseudo path gives each of these links its own name inside the one tree.
        const fs::path link = tree / ("link" + std::to_string(std::hash<std::string>{}(pseudo)));
        fs::create_directory_symlink(pseudo, link);
        EXPECT_EQ(walked_paths(link), std::vector<std::string>{}) << pseudo;
        EXPECT_EQ(walked_paths(pseudo), std::vector<std::string>{}) << pseudo;
    }
    // The ordinary directory still lists its file, so the empty results above come from refusing
    // those targets, not from a walk that reports nothing.
    EXPECT_EQ(walked_paths(tree / "plain"), std::vector<std::string>{"a.vkm"});
}

TEST(WalkSourceDirectories, EachDirectoryOnceHoweverManyLinksReachIt) {
    TempTree tree;
    tree.write("w/modules/a.vkm");
    tree.write("w/modules/sub/b.vkm");
    // Three links reach w/modules or its sub directory by other paths. The expectation lists each
    // file once, so the walk recognises directories by what they resolve to, not by the path that
    // reached them.
    tree.symlink(tree / "w/modules", "w/inc");
    tree.symlink(tree / "w/inc", "w/scripts");    // a link to a link
    tree.symlink(tree / "w/modules/sub", "w/tests");  // a directory the first walk enters below
    // v/modules points into /proc, so that module root contributes no entries.
    if (fs::is_directory("/proc")) tree.symlink("/proc", "v/modules");
    const Workspace workspace = Workspace::with_module_roots({tree / "w", tree / "v"}, {tree / "none"});
    std::vector<std::string> found;
    walk_source_directories(workspace, [&](const fs::directory_entry& entry, const fs::path&) {
        // Paths are made relative to the tree root so the expectation does not depend on where the
        // temporary tree lives.
        found.push_back(fs::relative(entry.path(), tree.root()));
    });
    EXPECT_EQ(found, (std::vector<std::string>{"w/modules/a.vkm", "w/modules/sub/b.vkm"}))
        << "the order of a listing is the file system's";
}

TEST(IndexableText, EveryKindOfEntry) {
    TempTree tree;
    constexpr std::uint64_t limit = 64;
    const fs::path dir = tree.make_directory("w/modules");
    // A FIFO with a module's extension must be rejected by its file type.
    ASSERT_EQ(::mkfifo((tree / "w/modules/pipe.vkm").c_str(), 0600), 0);
    // resize_file pads with zeros to 1 GiB. This file has no line feed, so its first line passes
    // the script bound and the result is NotSource, not TooLarge.
    const fs::path sparse = tree.write("w/modules/sparse", "#!/usr/bin/vesk");  // no line feed for 1 GiB
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
    // Here the shebang line ends, so the file counts as a script, and its 1 GiB exceeds the limit:
    // TooLarge.
    const fs::path sparse_script = tree.write("w/modules/sparse-script", "#!/usr/bin/vesk\n");
    fs::resize_file(sparse_script, std::uintmax_t{1} << 30);
    struct Case {
        std::string name;
        fs::path relative;
        IndexableText text;
    };
    // Worked sizes with limit 64: big.vkm is 65 bytes; big-tool is a 16-byte shebang line plus 64
    // spaces, 80 bytes. Files without an extension count only through their first line, and a
    // first line longer than script_line_bytes is NotSource even though it names vesk.
    const std::vector<Case> cases = {
        {"module", tree.write("w/modules/a.vkm", "say 1;\n").filename(), "say 1;\n"},
        {"module past the limit", tree.write("w/modules/big.vkm", std::string(limit + 1, ' ')).filename(),
         std::unexpected(NotIndexed::TooLarge)},
        {"script", tree.write("w/modules/tool", "#!/usr/bin/vesk\nsay 1;\n").filename(), "#!/usr/bin/vesk\nsay 1;\n"},
        {"script past the limit", tree.write("w/modules/big-tool", "#!/usr/bin/vesk\n" + std::string(limit, ' ')).filename(),
         std::unexpected(NotIndexed::TooLarge)},
        {"huge script", sparse_script.filename(), std::unexpected(NotIndexed::TooLarge)},
        {"huge file whose first line never ends", sparse.filename(), std::unexpected(NotIndexed::NotSource)},
        {"first line longer than a script's",
         tree.write("w/modules/long-line", "#!" + std::string(script_line_bytes, ' ') + "vesk\n").filename(),
         std::unexpected(NotIndexed::NotSource)},
        {"FIFO", "pipe.vkm", std::unexpected(NotIndexed::NotSource)},
        {"link to a device", tree.symlink("/dev/zero", "w/modules/zero.vkm").filename(),
         std::unexpected(NotIndexed::NotSource)},
        // A regular file by its type that says it is empty and never ends.
        {"link into /proc", tree.symlink("/proc/self/status", "w/modules/status.vkm").filename(),
         std::unexpected(NotIndexed::TooLarge)},
    };
    for (const Case& test : cases) {
        const fs::path path = dir / test.relative;
        // The path form and the directory-entry form must agree on every case.
        EXPECT_EQ(indexable_text(path, limit), test.text) << test.name;
        EXPECT_EQ(indexable_text(fs::directory_entry(path), test.relative, limit), test.text) << test.name;
    }
}

TEST(IndexableText, AnalyzerSkipsAndListsSourcesPastTheLimit) {
    TempTree tree;
    // 12 bytes, under the limit of 64, so it is indexed.
    const fs::path small = tree.write("w/modules/small.vkm", "let a := 1;\n");
    // 12 + 100 = 112 bytes, over 64: the analyzer neither loads it nor drops it silently, but
    // lists it among oversized sources.
    const fs::path large = tree.write("w/modules/large.vkm", "let b := 1;\n" + std::string(100, ' '));
    const Analyzer analyzer = Analyzer::with_module_roots({tree / "w"}, {tree / "none"}, 64);
    EXPECT_NE(analyzer.document(*support::path_to_uri(small)), nullptr);
    EXPECT_EQ(analyzer.document(*support::path_to_uri(large)), nullptr);
    EXPECT_EQ(analyzer.oversized_sources(), std::vector<fs::path>{large});

    // Without a limit argument the same file loads and nothing is reported as oversized.
    const Analyzer unlimited = Analyzer::with_module_roots({tree / "w"}, {tree / "none"});
    EXPECT_NE(unlimited.document(*support::path_to_uri(large)), nullptr);
    EXPECT_TRUE(unlimited.oversized_sources().empty());
}

}  // namespace
}  // namespace vesk::analysis
