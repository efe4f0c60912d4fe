/*
 * Tests the analyzer and workspace-document parsing against real files written to a temporary
 * tree. It covers which files each root's source directories contribute, how opened documents
 * shadow indexed copies and reveal them again on removal, and the fallback to metadata
 * diagnostics. It also checks that parallel indexing matches one parse at a time and that
 * tree-based queries answer alike for closed and open files. Finally, it checks which import and
 * undefined-local diagnostics a parsed document gets. Small helpers turn diagnostics, document
 * lists and selection chains into plain vectors, so each expectation compares one value.
 */
#include "analysis/analyzer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/file_uri.hpp"
#include "compact_lists.hpp"
#include "temp_tree.hpp"
#include "testing/same_document_facts.hpp"

namespace vesk::analysis {
namespace {

namespace fs = std::filesystem;
using test::TempTree;

// The codes keep the diagnostics' order and duplicates, so tests check both which codes appear and
// in what order.
std::vector<std::string> codes_of(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> codes;
    for (const Diagnostic& diagnostic : diagnostics) codes.emplace_back(diagnostic.code);
    return codes;
}

// The URIs keep the order of the given documents, so tests can check the ordering of
// `all_documents`.
std::vector<std::string> uris_of(const std::vector<const Document*>& documents) {
    std::vector<std::string> uris;
    for (const Document* document : documents) uris.push_back(document->uri);
    return uris;
}

// The conversion result is dereferenced, so this assumes every path under the temporary tree
// converts to a URI.
std::string uri_of(const fs::path& path) { return *support::path_to_uri(path); }

// The metadata has every required field, so no "metadata-missing-*" diagnostics appear. It
// declares a dependency on "declared", which the import test relies on.
constexpr std::string_view metadata = R"({"name": "Acme", "version": "1", "author": "a", "license": "l",
    "abstract": "a", "dependencies": {"declared": "1"}})";

// The expected list shows that the file under dist/modules, beside the metadata file above the
// root, is indexed too.
TEST(Analyzer, IndexesSourceFilesUnderTheSourceDirectoriesOfEveryRoot) {
    TempTree tree;
    tree.write("dist/vesk-distribution.json", metadata);
    tree.write("dist/modules/dist_module.vkm", "let a := 1;\n");
    tree.write("dist/ws/modules/app.vkm", "let b := 2;\n");
    tree.write("dist/ws/inc/util/helpers.vks", "let c := 3;\n");
    // Among files in scripts without an extension, only tool and tool-crlf, whose shebangs name
    // vesk, are indexed. no-shebang, the /bin/sh script, the non-UTF-8 one and "trailing." are all
    // absent from the expected list.
    tree.write("dist/ws/scripts/tool", "#!/usr/bin/env vesk\nsay 1;\n");
    tree.write("dist/ws/scripts/tool-crlf", "#!/usr/bin/vesk\r\nsay 1;\n");
    tree.write("dist/ws/scripts/no-shebang", "vesk\nsay 1;\n");
    tree.write("dist/ws/scripts/other-shebang", "#!/bin/sh\necho vesk\n");
    tree.write("dist/ws/scripts/not-utf8", "#!/usr/bin/vesk\n\xFF\n");
    tree.write("dist/ws/scripts/trailing.", "#!/usr/bin/vesk\n");
    // upper.VKM is absent, so extensions match by case. binary.vkm, whose text is not valid UTF-8,
    // and notes.txt are absent too.
    tree.write("dist/ws/tests/upper.VKM", "let d := 4;\n");
    tree.write("dist/ws/tests/basic.vks", "let e := 5;\n");
    tree.write("dist/ws/tests/binary.vkm", "let \xC0 := 1;\n");
    tree.write("dist/ws/tests/notes.txt", "let f := 6;\n");
    tree.write("dist/ws/lib/elsewhere.vkm", "let g := 7;\n");  // not a source directory
    tree.write("dist/ws/top.vkm", "let h := 8;\n");             // the root itself is not walked
    tree.write("outside/linked.vkm", "let i := 9;\n");
    tree.symlink(tree / "outside", "dist/ws/modules/linked-dir");        // links to directories are not followed
    tree.symlink(tree / "outside/linked.vkm", "dist/ws/tests/link.vks");  // links to files are

    // The module root does not exist, so only files found from the workspace root are indexed.
    const Analyzer analyzer = Analyzer::with_module_roots({tree / "dist/ws"}, {tree / "none"});
    std::vector<std::string> indexed;
    // Every map key equals the document's own URI; collecting them shows the iteration order.
    for (const auto& [uri, document] : analyzer.workspace_documents()) {
        EXPECT_EQ(uri, document.uri);
        indexed.push_back(uri);
    }
    // The expected URIs are in byte order. The linked file appears once, under the target's path,
    // even though it was reached through tests/link.vks.
    EXPECT_EQ(indexed, (std::vector<std::string>{
                           uri_of(tree / "dist/modules/dist_module.vkm"),
                           uri_of(tree / "dist/ws/inc/util/helpers.vks"),
                           uri_of(tree / "dist/ws/modules/app.vkm"),
                           uri_of(tree / "dist/ws/scripts/tool"),
                           uri_of(tree / "dist/ws/scripts/tool-crlf"),
                           uri_of(tree / "dist/ws/tests/basic.vks"),
                           uri_of(tree / "outside/linked.vkm"),  // keyed by its canonical path
                       }));
    // Indexing opens nothing: `documents()` holds only documents passed to `upsert_document`.
    EXPECT_TRUE(analyzer.documents().empty());
    EXPECT_EQ(analyzer.roots(), std::vector<fs::path>{tree / "dist/ws"});
}

TEST(Analyzer, UpsertReplacesAndRemoveRevealsTheIndexedCopy) {
    TempTree tree;
    const fs::path file = tree.write("ws/modules/app.vkm", "function f() { return 1; }\n");
    // Making ws/modules the module root indexes app.vkm before anything is opened.
    Analyzer analyzer = Analyzer::with_module_roots({tree / "ws"}, {tree / "ws/modules"});
    const std::string uri = uri_of(file);
    ASSERT_NE(analyzer.document(uri), nullptr);
    EXPECT_EQ(analyzer.document(uri)->text, "function f() { return 1; }\n");

    // `upsert_document` returns the new text's diagnostics; "first" is not a known name, so it is
    // an undefined local.
    const auto first = analyzer.upsert_document(uri, "function f() { return first; }\n");
    EXPECT_EQ(codes_of(first), std::vector<std::string>{"undefined-local"});
    const auto second = analyzer.upsert_document(uri, "function f() { return second; }\n");
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(second[0].message, "Undefined local `second`");
    // Two upserts of one URI leave a single open document, the second text replacing the first.
    EXPECT_EQ(analyzer.documents().size(), 1U);
    EXPECT_EQ(analyzer.document(uri)->text, "function f() { return second; }\n");
    EXPECT_EQ(analyzer.diagnostics(uri), second);
    EXPECT_EQ(uris_of(analyzer.all_documents()), std::vector<std::string>{uri});

    // Removing the open document makes the indexed copy visible again, with its original text and
    // its own (empty) diagnostics.
    analyzer.remove_document(uri);
    EXPECT_EQ(analyzer.document(uri)->text, "function f() { return 1; }\n");
    EXPECT_TRUE(analyzer.diagnostics(uri).empty());
    analyzer.remove_document(uri);  // not open any more: nothing happens
    analyzer.remove_document("file:///never/opened.vkm");
    // None of the removals touch the index: it still holds app.vkm.
    EXPECT_EQ(analyzer.workspace_documents().size(), 1U);

    // A URI that was neither indexed nor opened gives null and no diagnostics.
    EXPECT_EQ(analyzer.document("file:///unknown.vkm"), nullptr);
    EXPECT_TRUE(analyzer.diagnostics("file:///unknown.vkm").empty());
}

TEST(Analyzer, AllDocumentsHidesIndexedCopiesOfOpenFiles) {
    TempTree tree;
    const fs::path a = tree.write("ws/modules/a.vkm", "let a := 1;\n");
    const fs::path b = tree.write("ws/modules/b.vkm", "let b := 1;\n");
    const fs::path c = tree.write("ws/modules/c.vkm", "let c := 1;\n");
    // The alias sits outside the ws root, so its files are not indexed a second time.
    tree.symlink(tree / "ws/modules", "alias");
    Analyzer analyzer = Analyzer::with_module_roots({tree / "ws"}, {tree / "ws/modules"});
    EXPECT_EQ(uris_of(analyzer.all_documents()), (std::vector<std::string>{uri_of(a), uri_of(b), uri_of(c)}));

    // b opened through a link: a different URI text naming the same file.
    const std::string linked_b = "file://" + (tree / "alias/b.vkm").string();
    // The alias URI names the same file as b's indexed copy, so that copy drops out of
    // `all_documents` although the URIs differ.
    analyzer.upsert_document(linked_b, "let b := 2;\n");
    // c opened under its own URI; an untitled document has no file at all.
    analyzer.upsert_document(uri_of(c), "let c := 2;\n");
    analyzer.upsert_document("untitled:Untitled-1", "let u := 1;\n");

    const auto all = analyzer.all_documents();
    // Open documents first, in byte order of their URIs (".../alias/b.vkm" before ".../ws/...").
    EXPECT_EQ(uris_of(all), (std::vector<std::string>{linked_b, uri_of(c), "untitled:Untitled-1", uri_of(a)}));
    EXPECT_EQ(all[0]->text, "let b := 2;\n");
    // The indexed copy is still reachable by its own URI.
    EXPECT_EQ(analyzer.document(uri_of(b))->text, "let b := 1;\n");

    // Once the alias document is closed, b's indexed copy is listed again, after the open
    // documents and in byte order with a.
    analyzer.remove_document(linked_b);
    EXPECT_EQ(uris_of(analyzer.all_documents()),
              (std::vector<std::string>{uri_of(c), "untitled:Untitled-1", uri_of(a), uri_of(b)}));
}

// The metadata file is never opened, yet `diagnostics` answers for its URI. An empty object
// reports the five missing fields in the order shown.
TEST(Analyzer, DiagnosticsFallBackToTheMetadataFiles) {
    TempTree tree;
    const fs::path metadata_file = tree.write("dist/vesk-distribution.json", "{}");
    Analyzer analyzer = Analyzer::with_module_roots({tree / "dist"}, {tree / "none"});
    EXPECT_EQ(codes_of(analyzer.diagnostics(uri_of(metadata_file))),
              (std::vector<std::string>{"metadata-missing-name", "metadata-missing-version",
                                        "metadata-missing-author", "metadata-missing-license",
                                        "metadata-missing-abstract"}));
}

// Module texts with something for every collected fact: classes and traits with fields and
// methods, calls, imports resolved or not, duplicates, undefined locals and syntax errors.
constexpr std::string_view indexed_sources[] = {
    "from Lib/M1 import helper_1, Shape_1;\nfrom Lib/Missing import nothing;\n\n"
    "class Shape_0 extends Shape_1 with Drawable {\n  let Num x with get, set, := 0;\n\n"
    "  method area(w, h) {\n    return helper_1(w, h) * self.x;\n  }\n}\n\n"
    "trait Drawable {\n  method draw(canvas) { return canvas; }\n}\n\n"
    "function helper_0(a, b) {\n  let total := a + b;\n  return Shape_0.new(x: total).area(a, b);\n}\n",
    "class Shape_1 {\n  let Str name with get, := \"s\";\n}\n\n"
    "function helper_1(a, b) { return a * b + unknown_name; }\nfunction helper_1(c) { return c; }\n"
    "let counter := helper_1(1, 2);\n",
    "function broken(a, {\n  return a +;\n}\nclass Half {\n  method m( { }\n",
    "=pod\n\n=head1 NAME\n\nLib/M3 - documented\n\n=cut\n\n"
    "from Lib/M0 import *;\nlet values := [1, 2, 3];\nfor v in values {\n  say helper_0(v, v);\n}\n",
};

// Each chain runs from the innermost range out through its `parent` links, one chain per position,
// so results compare by value rather than by pointer structure.
std::vector<std::vector<Range>> selection_chains(const std::vector<SelectionRange>& selections) {
    std::vector<std::vector<Range>> chains;
    for (const SelectionRange& selection : selections) {
        std::vector<Range>& chain = chains.emplace_back();
        for (const SelectionRange* link = &selection; link != nullptr; link = link->parent.get()) {
            chain.push_back(link->range);
        }
    }
    return chains;
}

// What the queries that read a document's tree answer for it, at a few positions.
struct TreeAnswers {
    std::vector<FoldingRange> folds;
    std::vector<std::vector<Range>> selections;
    std::vector<SemanticToken> tokens;
    std::vector<std::optional<SignatureInfo>> signatures;
    std::vector<InlayHint> hints;
    // Default equality lets one expectation compare all five query results at once.
    bool operator==(const TreeAnswers&) const = default;
};

TreeAnswers tree_answers(const Analyzer& analyzer, const std::string& uri) {
    TreeAnswers answers;
    answers.folds = analyzer.folding_ranges(uri);
    std::vector<Position> positions;
    for (std::uint32_t line = 0; line < 20; ++line) positions.push_back({line, line % 7});
    answers.selections = selection_chains(analyzer.selection_ranges(uri, positions));
    answers.tokens = analyzer.semantic_tokens(uri);
    for (const Position& position : positions) {
        // Signature help is asked 12 characters further right, so the position (9, 2) is asked as
        // (9, 14).
        answers.signatures.push_back(analyzer.signature_help(uri, position.line, position.character + 12));
    }
    answers.hints = analyzer.inlay_hints(uri, Range{{0, 0}, {100, 0}});
    return answers;
}

TEST(Analyzer, IndexedDocumentsKeepTheFactsOfAFreshParseButNoTree) {
    TempTree tree;
    tree.write("ws/vesk-distribution.json", metadata);
    // Enough files that every worker indexes several, some with the same text.
    constexpr int file_count = 24;
    // The four sources repeat with i % 4 as Lib/M0 to Lib/M23, so M0 imports Lib/M1, which exists,
    // and Lib/Missing, which does not. From M4 on, each file gets its own extra function calling
    // helper_0.
    std::vector<std::pair<std::string, std::string>> files;  // URI, text
    for (int i = 0; i < file_count; ++i) {
        std::string text(indexed_sources[i % std::size(indexed_sources)]);
        if (i >= 4) text += "\nfunction extra_" + std::to_string(i) + "() { return helper_0(1, 2); }\n";
        const fs::path path = tree.write("ws/modules/Lib/M" + std::to_string(i) + ".vkm", text);
        files.emplace_back(uri_of(path), std::move(text));
    }
    Analyzer analyzer = Analyzer::with_module_roots({tree / "ws"}, {tree / "ws/modules"});
    // The metadata file is not a source, so the count matches the 24 module files exactly.
    ASSERT_EQ(analyzer.workspace_documents().size(), files.size());
    for (const auto& [uri, text] : files) {
        SCOPED_TRACE(uri);
        const Document* indexed = analyzer.document(uri);
        ASSERT_NE(indexed, nullptr);
        // An indexed document keeps its facts but no syntax tree.
        EXPECT_FALSE(indexed->tree);
        // Indexing on several threads yields exactly what one parse after the other does.
        test::expect_same_document_facts(*indexed, parse_workspace_document(analyzer.workspace(), uri, text));
        test::expect_compact_lists(*indexed);
    }

    // Import fixes find the modules declaring a name among these.
    const auto top_level_names = [&](std::size_t file) {
        std::vector<std::string> names;
        const Document* document = analyzer.document(files[file].first);
        // `top_level_declarations` indexes into `symbols` in declaration order and keeps
        // duplicates, so helper_1 appears twice. The import and the loop in M3 declare nothing.
        for (const std::uint32_t index : document->top_level_declarations) names.push_back(document->symbols[index].name);
        return names;
    };
    EXPECT_EQ(top_level_names(0), (std::vector<std::string>{"Shape_0", "Drawable", "helper_0"}));
    EXPECT_EQ(top_level_names(1), (std::vector<std::string>{"Shape_1", "helper_1", "helper_1", "counter"}));
    EXPECT_EQ(top_level_names(3), (std::vector<std::string>{"values"}));

    // The queries that need a tree parse the text again for a closed file and answer as they do
    // once it is open with the same text (which keeps its tree).
    bool answered[4] = {};  // some folds, tokens, signatures and hints, so that the comparison says something
    // Only the first four files are used, which are the unmodified sources.
    for (const auto& [uri, text] : std::span(files).first(std::size(indexed_sources))) {
        SCOPED_TRACE(uri);
        // The answers are taken while the file is closed, so the tree queries must parse the
        // indexed text again.
        const TreeAnswers closed = tree_answers(analyzer, uri);
        analyzer.upsert_document(uri, text);
        ASSERT_TRUE(analyzer.document(uri)->tree);
        EXPECT_EQ(closed, tree_answers(analyzer, uri));
        // Closing restores the indexed state for the next file.
        analyzer.remove_document(uri);
        answered[0] |= !closed.folds.empty();
        answered[1] |= !closed.tokens.empty();
        answered[2] |= std::ranges::any_of(closed.signatures, [](const auto& info) { return info.has_value(); });
        answered[3] |= !closed.hints.empty();
    }
    // Each kind of answer must be non-empty for at least one file, so the equality checks above
    // are not comparing empty results.
    EXPECT_TRUE(std::ranges::all_of(answered, [](bool some) { return some; }));
}

TEST(WorkspaceDocument, ImportDiagnosticsFollowTheDocumentsOwn) {
    TempTree tree;
    tree.write("dist/vesk-distribution.json", metadata);
    tree.write("dist/modules/own.vkm", "function own_fn() { }\n");
    tree.write("lib/declared.vkm", "function declared_fn() { }\n");
    tree.write("lib/undeclared.vkm", "function undeclared_fn() { }\n");
    // dist is the workspace with its own modules directory, and lib supplies modules from outside
    // it.
    const Workspace workspace = Workspace::with_module_roots({tree / "dist"}, {tree / "lib"});
    const std::string uri = "file://" + (tree / "dist/modules/app.vkm").string();

    // The document is parsed from the given text; app.vkm is never written to disk.
    const Document document = parse_workspace_document(workspace, uri,
                                                       "from missing/mod import a;\n"
                                                       "from maybe/mod try import b;\n"
                                                       "from own import own_fn;\n"
                                                       "from declared import declared_fn;\n"
                                                       "from undeclared import undeclared_fn;\n"
                                                       "function f() { return own_fn() + nowhere; }\n"
                                                       "function f() { }\n");
    // The try import of a missing module reports nothing, and own_fn resolves through
    // dist/modules. declared_fn resolves from lib and is declared in the metadata, so only
    // undeclared gets "missing-dependency".
    EXPECT_EQ(codes_of(document.diagnostics), (std::vector<std::string>{"duplicate-declaration", "unresolved-import",
                                                                        "missing-dependency", "undefined-local"}));
    // Columns 5 to 16 span "missing/mod", the 11 characters after "from "; columns 5 to 15 span
    // "undeclared".
    EXPECT_EQ(document.diagnostics[1].range, (Range{{0, 5}, {0, 16}}));
    EXPECT_EQ(document.diagnostics[2].range, (Range{{4, 5}, {4, 15}}));
    EXPECT_EQ(document.diagnostics[3].message, "Undefined local `nowhere`");
}

TEST(WorkspaceDocument, UndefinedLocalsNeedAllNamesKnown) {
    TempTree tree;
    tree.write("lib/star.vkm", "function s() { }\n");
    const Workspace workspace = Workspace::with_module_roots({tree / "ws"}, {tree / "lib"});
    struct Case {
        std::string text;
        std::vector<std::string> codes;
    };
    // The cases show three ways a name may be known without being listed: a star import from a
    // found module, a syntax error, or an unresolved star import. Each of these stops
    // "undefined-local".
    const Case cases[] = {
        {"function f() { return nowhere; }\n", {"undefined-local"}},
        {"from star import *;\nfunction f() { return nowhere; }\n", {}},
        {"function f() { return nowhere; }\nfunction g( {\n", {"parse-error"}},
        {"from nowhere import *;\nfunction f() { return x; }\n", {"unresolved-import"}},
    };
    for (const Case& c : cases) {
        // The URI lies outside the temporary tree; only the text and the workspace's module roots
        // matter.
        const Document document = parse_workspace_document(workspace, "file:///ws/a.vkm", c.text);
        std::vector<std::string> codes = codes_of(document.diagnostics);
        // The exact syntax codes belong to the parser; only their presence matters here.
        std::replace(codes.begin(), codes.end(), std::string("missing-node"), std::string("parse-error"));
        // `unique` drops only adjacent repeats, which the replacement above produced. For example,
        // {"parse-error", "missing-node"} becomes {"parse-error"}.
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        EXPECT_EQ(codes, c.codes) << c.text;
    }
}

}  // namespace
}  // namespace vesk::analysis
