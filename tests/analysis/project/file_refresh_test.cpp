// The incremental refresh after files change on disk must leave the store exactly as rebuilding
// the workspace would: random create, change and delete bursts with fixed seeds, worked off in
// random steps as waiting messages interrupt them, compared with a fresh index after each; and
// the events it leaves to a rebuild.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "support/file_uri.hpp"
#include "compact_lists.hpp"
#include "temp_tree.hpp"
#include "testing/same_document_facts.hpp"

namespace vesk::analysis {
namespace {

namespace fs = std::filesystem;

// Passes the two documents to the shared fact comparison in its own order, refreshed first.
void expect_same_document(const Document& rebuilt, const Document& refreshed) {
    test::expect_same_document_facts(refreshed, rebuilt);
}

// Compares everything a rebuild produces. First the workspace's roots, module roots,
// distributions, metadata diagnostics and module names. Then both document maps, the indexed
// documents and the open ones, by URI list in iteration order and by document facts. Then the
// order of all_documents and the declaration index. Only the refreshed documents are checked for
// compact lists; the rebuilt ones are the reference.
void expect_same_store(const Analyzer& rebuilt, const Analyzer& refreshed) {
    const Workspace& a = rebuilt.workspace();
    const Workspace& b = refreshed.workspace();
    EXPECT_EQ(a.roots, b.roots);
    EXPECT_EQ(a.module_roots, b.module_roots);
    EXPECT_EQ(a.distributions, b.distributions);
    EXPECT_EQ(a.metadata_diagnostics, b.metadata_diagnostics);
    EXPECT_EQ(a.module_names, b.module_names);
    const std::pair<const DocumentMap*, const DocumentMap*> stores[] = {
        {&rebuilt.workspace_documents(), &refreshed.workspace_documents()}, {&rebuilt.documents(), &refreshed.documents()}};
    for (const auto& [left_store, right_store] : stores) {
        const DocumentMap& left = *left_store;
        const DocumentMap& right = *right_store;
        std::vector<std::string> left_uris, right_uris;
        for (const auto& [uri, document] : left) left_uris.push_back(uri);
        for (const auto& [uri, document] : right) right_uris.push_back(uri);
        // Equal URI lists guarantee right.at(uri) below finds every key, and the ASSERT stops
        // before a missing one could throw.
        ASSERT_EQ(left_uris, right_uris);
        for (const auto& [uri, document] : left) expect_same_document(document, right.at(uri));
    }
    for (const auto& [uri, document] : refreshed.workspace_documents()) test::expect_compact_lists(document);
    std::vector<std::string> left_order, right_order;
    for (const Document* document : rebuilt.all_documents()) left_order.emplace_back(document->uri.str());
    for (const Document* document : refreshed.all_documents()) right_order.emplace_back(document->uri.str());
    EXPECT_EQ(left_order, right_order);
    // The declaration index: which document each name is found in first.
    for (const Symbol* symbol : rebuilt.workspace_symbols("")) {
        const Document* left = rebuilt.first_declaring_document(symbol->name);
        const Document* right = refreshed.first_declaring_document(symbol->name);
        // Stops before right is dereferenced if the refresh lost a name the rebuild still
        // declares.
        ASSERT_NE(right, nullptr) << symbol->name;
        EXPECT_EQ(left->uri.str(), right->uri.str()) << symbol->name;
    }
    // Equal counts catch names the refresh kept but the rebuild no longer has, which the loop
    // above cannot see.
    EXPECT_EQ(rebuilt.workspace_symbols("").size(), refreshed.workspace_symbols("").size());
}

// A workspace that is a distribution, with a module root outside it, and the files the random
// bursts write: modules and scripts by extension in every indexed directory and module root,
// extension-less scripts, files that are not sources, and a link that names a module.
struct Sandbox {
    test::TempTree tree;
    fs::path root = tree / "ws";
    // A module root beside ws rather than under it. Its a.vkm and ws/modules/a.vkm are both a.vkm
    // under a module root.
    fs::path outside = tree / "ext";
    // Candidate paths that step creates, rewrites or deletes at random. scripts/tool has no
    // extension and modules/notes.txt is not a source.
    std::vector<fs::path> files = {
        root / "modules/a.vkm", root / "modules/a.vks", root / "modules/c/d.vkm", root / "modules/b.vkm",
        root / "inc/e.vkm",      root / "scripts/run.vks", root / "scripts/tool",  root / "scripts/open.vks",
        root / "tests/t.vks",    root / "modules/notes.txt", root / "top.vkm",     outside / "a.vkm",
        outside / "f.vkm",       outside / "g/h.vks",
    };
    // step toggles this as a symbolic link to modules/a.vkm, and no write ever goes through it.
    fs::path link = root / "scripts/link.vks";
    // Import targets for generated sources: the module path of each file in `files`, plus missing,
    // which no file provides, and std/io.
    std::vector<std::string> modules = {"a", "b", "c/d", "e", "f", "g/h", "missing", "std/io"};
    // Open documents: one with a file on disk, one whose file comes and goes.
    std::string open_on_disk = *support::file_uri(root / "modules/b.vkm");
    std::string open_new = *support::file_uri(root / "scripts/open.vks");

    // Writes metadata naming ws with one dependency on f, and creates both module roots so the
    // analyzer finds them before any burst.
    Sandbox() {
        tree.write("ws/vesk-distribution.json", R"({"name": "ws", "version": "1", "dependencies": {"f": "0"}})");
        tree.make_directory("ws/modules");
        tree.make_directory("ext");
    }

    // A fresh index of the disk as it is now. It starts the refreshed analyzer and is the
    // reference after each burst.
    Analyzer rebuild() const { return Analyzer::with_module_roots({root}, {outside}); }

    // Imports about half of the module paths, each under one of x_0 to x_2, so the open documents
    // depend on modules the bursts add and remove.
    std::string open_text(std::mt19937& random) const {
        std::string text;
        for (const std::string& module : modules) {
            if (random() % 2 == 0) text += "from " + module + " import x_" + std::to_string(random() % 3) + ";\n";
        }
        return text + "function opened() { return x_0; }\n";
    }

    // Extension-less files get a shebang, a shell one a third of the time and a vesk one
    // otherwise. Every source imports helper from a random module, half also try-import other, and
    // one in four ends in an unclosed class, so refreshes also handle syntax errors.
    std::string source(std::mt19937& random, const fs::path& file) const {
        std::string text = file.extension().empty() ? (random() % 3 == 0 ? "#!/bin/sh\n" : "#!/usr/bin/env vesk\n") : "";
        text += "from " + modules[random() % modules.size()] + " import helper;\n";
        if (random() % 2 == 0) text += "from " + modules[random() % modules.size()] + " try import other;\n";
        text += "function f" + std::to_string(random() % 5) + "(a) { return helper(a) + unknown_" +
                std::to_string(random() % 2) + "; }\n";
        if (random() % 4 == 0) text += "class Broken {\n";
        return text;
    }

    // One random step on disk, as the event a watcher reports; to `again` when given.
    FileChange step(std::mt19937& random, const fs::path* again = nullptr) const {
        // Without `again`, the link is toggled one time in eight. Otherwise an existing file is
        // deleted one time in three and rewritten the rest of the time, and the event type follows
        // whether it existed before.
        if (again == nullptr && random() % 8 == 0) {
            std::error_code error;
            // symlink_status with an error code reports a missing link without throwing and
            // without following the link.
            if (fs::is_symlink(fs::symlink_status(link, error))) {
                fs::remove(link);
                return {link, FileChangeType::deleted};
            }
            fs::create_directories(link.parent_path());
            fs::create_symlink(root / "modules/a.vkm", link);
            return {link, FileChangeType::created};
        }
        const fs::path& file = again != nullptr ? *again : files[random() % files.size()];
        const bool existed = fs::exists(file);
        if (existed && random() % 3 == 0) {
            fs::remove(file);
            return {file, FileChangeType::deleted};
        }
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << source(random, file);
        return {file, existed ? FileChangeType::changed : FileChangeType::created};
    }
};

// Six seeds with twelve bursts each. After every burst the refreshed analyzer must equal a rebuild
// of the same disk with the same open texts.
TEST(FileRefresh, RandomBurstsLeaveTheStoreAsARebuildWould) {
    for (const unsigned seed : {1U, 2U, 3U, 4U, 5U, 6U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        Sandbox sandbox;
        Analyzer refreshed = sandbox.rebuild();
        std::map<std::string, std::string> open;
        open[sandbox.open_on_disk] = sandbox.open_text(random);
        open[sandbox.open_new] = sandbox.open_text(random);
        for (const auto& [uri, text] : open) refreshed.upsert_document(uri, text);

        for (int burst = 0; burst < 12; ++burst) {
            // A burst arrives in up to three notifications, and the files change again on disk
            // while the first ones are planned and worked off.
            FileRefresh refresh;
            // A message that arrives after `asked` more questions stops planning after the event
            // under way, reading after the files under way, and storing after the file under way.
            const auto work = [&] {
                // With asked at 2, the first two questions get false and the third true; asked at
                // 0 makes a message wait from the first question.
                const int asked = static_cast<int>(random() % 5);
                std::atomic<int> count{0};  // the workers ask too
                const auto message_waiting = [asked, &count] { return count++ >= asked; };
                // The first step plans. Each later step works with a count from 1 to 4 and must
                // advance done even when a message is already waiting, so every step makes
                // progress.
                if (!refresh.planned()) {
                    // Every event here names a file, never a directory or metadata, so planning
                    // must stay incremental.
                    ASSERT_TRUE(refreshed.plan_file_refresh(refresh, message_waiting));
                } else {
                    const std::size_t before = refresh.done;
                    refreshed.refresh_files(refresh, 1 + random() % 4, message_waiting);
                    ASSERT_GT(refresh.done, before);
                }
            };
            // Later notifications often change again a file an earlier one named, which the
            // refresh may have read (and not yet stored) in between.
            std::vector<fs::path> named;
            const int notifications = 1 + static_cast<int>(random() % 3);
            for (int notification = 0; notification < notifications; ++notification) {
                std::vector<FileChange> changes;
                const int size = 1 + static_cast<int>(random() % 4);
                for (int i = 0; i < size; ++i) {
                    // Once paths have been named, half the steps reuse one of them.
                    const bool again = !named.empty() && random() % 2 == 0;
                    changes.push_back(sandbox.step(random, again ? &named[random() % named.size()] : nullptr));
                }
                for (const FileChange& change : changes) {
                    // The link is left out, so a repeated step never writes through it.
                    if (change.path != sandbox.link) named.push_back(change.path);
                }
                // Later notifications are added while earlier ones are still being planned or
                // worked off.
                refresh.add(changes);
                for (int steps = static_cast<int>(random() % 4); steps > 0 && !refresh.finished(); --steps) {
                    work();
                    // An ASSERT inside work returns only from the lambda, so the test checks for a
                    // fatal failure here and leaves.
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
            // Works off the rest; a thousand steps without finishing counts as no progress.
            for (int steps = 0; !refresh.finished(); ++steps) {
                ASSERT_LT(steps, 1000) << "the refresh makes no progress";
                work();
                if (::testing::Test::HasFatalFailure()) return;
            }
            // finish_file_refresh returns the URIs of open documents to apply again, and each gets
            // its open text, just as the rebuilt analyzer does below.
            for (const std::string& uri : refreshed.finish_file_refresh(refresh)) refreshed.upsert_document(uri, open.at(uri));

            Analyzer rebuilt = sandbox.rebuild();
            for (const auto& [uri, text] : open) rebuilt.upsert_document(uri, text);
            SCOPED_TRACE("burst " + std::to_string(burst));
            expect_same_store(rebuilt, refreshed);
            // Later bursts start from this state, so the first failing burst ends the test.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(FileRefresh, AModuleThatComesAndGoesChangesImportsDefinitionsAndReferences) {
    Sandbox sandbox;
    sandbox.tree.write("ws/modules/user.vkm", "from zoo/fish import swim;\nfunction go() { return swim(); }\n");
    Analyzer analyzer = sandbox.rebuild();
    const std::string user = *support::path_to_uri(sandbox.root / "modules/user.vkm");
    const auto unresolved = [&] {
        std::size_t count = 0;
        for (const Diagnostic& diagnostic : analyzer.document(user)->diagnostics) count += diagnostic.code == "unresolved-import";
        return count;
    };
    // Runs one change through plan, work and finish. Planning must be incremental, and with no
    // open documents nothing is handed back.
    const auto refresh = [&](FileChange change) {
        FileRefresh work;
        work.add(std::span(&change, 1));
        ASSERT_TRUE(analyzer.plan_file_refresh(work));
        while (!work.finished()) analyzer.refresh_files(work, 4);
        EXPECT_TRUE(analyzer.finish_file_refresh(work).empty());  // nothing is open
    };
    ASSERT_EQ(unresolved(), 1U);

    const fs::path fish = sandbox.tree.write("ws/modules/zoo/fish.vkm", "\nfunction swim() { return 1; }\n");
    refresh({fish, FileChangeType::created});
    EXPECT_EQ(unresolved(), 0U);
    const auto definition = analyzer.definition(user, 1, 25);
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->uri, *support::path_to_uri(fish));
    EXPECT_EQ(definition->range.start.line, 1U);
    EXPECT_EQ(analyzer.references(user, 1, 25, true).size(), 3U);
    EXPECT_TRUE(analyzer.workspace().module_names.contains("zoo/fish"));

    sandbox.tree.write("ws/modules/zoo/fish.vkm", "\n\n\nfunction swim() { return 2; }\n");
    refresh({fish, FileChangeType::changed});
    EXPECT_EQ(analyzer.definition(user, 1, 25)->range.start.line, 3U);

    fs::remove(fish);
    refresh({fish, FileChangeType::deleted});
    EXPECT_EQ(unresolved(), 1U);
    EXPECT_EQ(analyzer.references(user, 1, 25, true).size(), 2U);
    EXPECT_FALSE(analyzer.workspace().module_names.contains("zoo/fish"));
}

// plan_file_refresh returns true when an event can be handled incrementally and false when the
// workspace must be rebuilt. A file inside the root stays incremental even when nothing reads it.
// Metadata, directories, roots, paths outside every watched directory, unknown event types and
// paths that are not UTF-8 need a rebuild.
TEST(FileRefresh, EventsThatChangeWhatTheWorkspaceIsMadeOfNeedARebuild) {
    Sandbox sandbox;
    sandbox.tree.write("ws/modules/pkg/one.vkm", "function one() {}\n");
    sandbox.tree.write("ws/scripts/deep/run.vks", "function run() {}\n");
    Analyzer analyzer = sandbox.rebuild();
    // The disk now differs from the index: scripts/deep, which held an indexed script, is gone,
    // and modules/newdir is new.
    fs::remove_all(sandbox.root / "scripts/deep");
    sandbox.tree.make_directory("ws/modules/newdir");
    struct Case {
        const char* what;
        fs::path path;
        FileChangeType type;
        bool incremental;
    };
    const std::vector<Case> cases = {
        {"a module", sandbox.root / "modules/x.vkm", FileChangeType::created, true},
        {"a file nothing reads", sandbox.root / "modules/x.txt", FileChangeType::changed, true},
        {"a source outside the indexed directories", sandbox.root / "lib/x.vkm", FileChangeType::created, true},
        {"distribution metadata", sandbox.root / "vesk-distribution.json", FileChangeType::changed, false},
        {"metadata above the root", sandbox.tree / "vesk-distribution.json", FileChangeType::created, false},
        {"a directory created", sandbox.root / "modules/newdir", FileChangeType::created, false},
        {"a deleted directory that held indexed files", sandbox.root / "scripts/deep", FileChangeType::deleted, false},
        {"a deleted directory that held modules", sandbox.root / "modules/pkg", FileChangeType::deleted, false},
        {"the module root itself", sandbox.root / "modules", FileChangeType::deleted, false},
        {"a module root outside the root", sandbox.outside, FileChangeType::deleted, false},
        {"the workspace root", sandbox.root, FileChangeType::changed, false},
        {"outside every watched directory", sandbox.tree / "elsewhere/x.vkm", FileChangeType::created, false},
        {"an unknown event type", sandbox.root / "modules/x.vkm", FileChangeType{4}, false},
        {"a path that is not UTF-8", sandbox.root / "modules/\xff.vkm", FileChangeType::created, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh FileRefresh, so no planned event carries over to the next.
        FileRefresh refresh;
        const FileChange change{c.path, c.type};
        refresh.add(std::span(&change, 1));
        EXPECT_EQ(analyzer.plan_file_refresh(refresh), c.incremental) << c.what;
    }
}

}  // namespace
}  // namespace vesk::analysis
