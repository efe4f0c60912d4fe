// Navigation, completion, hover and document views through an in-process server: the protocol
// shapes, the filtering the dispatcher adds, and its error answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/file_uri.hpp"
#include "lsp/server/conversions.hpp"
#include "testing/annotated.hpp"
#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;
namespace fs = std::filesystem;

// A workspace with one module, Shapes/Geometry, and no toolchain programs.
class NavigationServer : public ::testing::Test {
protected:
    // Writes the module text with its annotation marks removed, so the file on disk matches
    // `module_.range()` character for character, and keeps the module's URI for comparison with
    // definition and workspace-symbol locations.
    void SetUp() override {
        workspace_.write("modules/Shapes/Geometry.vkm", module_.text);
        module_uri_ = *support::path_to_uri(root_ / "modules/Shapes/Geometry.vkm");
    }

    // Every test here passes only the client and so keeps the workspace trusted; with `trusted`
    // false the whole capabilities object is replaced by one that reports
    // `workspace.workspaceTrust.trusted` as false.
    json initialize(TestClient& client, bool trusted = true) {
        json params = {{"capabilities", json::object()}, {"rootUri", "file://" + root_.string()}};
        if (!trusted) params["capabilities"] = {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}};
        return client.initialize(params);
    }

    // `workspace_` must stay declared before `root_`, because members are initialised in
    // declaration order and `root_` reads `workspace_.root()`.
    testing::TestWorkspace workspace_{"navigation"};
    const fs::path root_ = workspace_.root();
    std::string module_uri_;
    // The `[[Point]]` mark gives `module_.range()`, the class name's range, which is the target
    // that definition and workspace symbol answers must point at.
    const vesk::testing::Annotated module_ = vesk::testing::parse_annotated(R"(class [[Point]] {
  let Num x := 0;
}
)");
};

// Every document opens at version 1 as "vesk", so the tests never depend on a client-chosen
// version.
json open_params(const std::string& uri, const std::string& text) {
    return {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}};
}

// Builds the shared TextDocumentPositionParams; callers add `context` or `newName` to the returned
// object for references and rename.
json at(const std::string& uri, int line, int character) {
    return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

// Serialises the annotated position through its json conversion, so a `^` marker can be passed as
// it is.
json at(const std::string& uri, analysis::Position position) {
    return {{"textDocument", {{"uri", uri}}}, {"position", position}};
}

// Both URIs lie outside the workspace root, and "other" sorts before "script", which fixes the
// order of references and rename edits below.
const std::string script_uri = "file:///w/script.vks";
const std::string other_uri = "file:///w/other.vks";
// The script imports Point and uses it, then declares and uses a local count; the other
// document uses count too.
const vesk::testing::Annotated script = vesk::testing::parse_annotated(R"(from Shapes/Geometry import Point;$after_import^
let p :$assign^= P$point^oint.new();
$let_word[[l$let^et]] $count[[count]] := 1;
$statement^s$say^ay $count[[c$count_use^ount]];
)");
// Refers to the annotated script's plain text, the version the server sees.
const std::string& script_text = script.text;
// Uses `count` with no declaration, so it adds exactly one reference in a second open document.
const vesk::testing::Annotated other = vesk::testing::parse_annotated(R"(say $count[[count]];
)");

TEST_F(NavigationServer, DefinitionReferencesAndHighlights) {
    TestClient client;
    initialize(client);
    client.notify("textDocument/didOpen", open_params(script_uri, script_text));
    client.notify("textDocument/didOpen", open_params(other_uri, other.text));
    const auto& counts = script.ranges_named("count");

    // The cursor sits inside `Point` in `Point.new()`, and the answer is a single Location in the
    // module file rather than an array.
    json definition = client.request("textDocument/definition", at(script_uri, script.point("point")));
    EXPECT_EQ(definition["result"], json({{"uri", module_uri_}, {"range", module_.range()}}));
    // At the end of the import line there is no symbol, so the result is null rather than an empty
    // array.
    EXPECT_TRUE(client.request("textDocument/definition", at(script_uri, script.point("after_import")))["result"].is_null());

    // From the use of `count` the three hits are the other document's use, the script's
    // declaration and the script's use.
    json with_declaration = at(script_uri, script.point("count_use"));
    with_declaration["context"] = {{"includeDeclaration", true}};
    json references = client.request("textDocument/references", with_declaration)["result"];
    ASSERT_EQ(references.size(), 3u) << references.dump();
    EXPECT_EQ(references[0], json({{"uri", other_uri}, {"range", other.range("count")}})) << "open documents in URI order";
    // Within the script, the declaration (`counts[0]`) comes before the use.
    EXPECT_EQ(references[1]["range"], json(counts[0]));
    with_declaration["context"]["includeDeclaration"] = false;
    // Turning `includeDeclaration` off removes only the script's declaration, so 3 drops to 2.
    EXPECT_EQ(client.request("textDocument/references", with_declaration)["result"].size(), 2u);

    json nothing = at(script_uri, script.point("after_import"));
    nothing["context"] = {{"includeDeclaration", true}};
    EXPECT_EQ(client.request("textDocument/references", nothing)["result"], json::array()) << "never null";

    // The same search, kept to this document.
    json highlights = client.request("textDocument/documentHighlight", at(script_uri, script.point("count_use")))["result"];
    // Both declaration and use come back with kind 2, Read in the protocol's numbering, and the
    // other document's hit is left out.
    EXPECT_EQ(highlights, json::array({{{"range", counts[0]}, {"kind", 2}}, {{"range", counts[1]}, {"kind", 2}}}));
}

TEST_F(NavigationServer, RenameAnswers) {
    TestClient client;
    initialize(client);
    client.notify("textDocument/didOpen", open_params(script_uri, script_text));
    client.notify("textDocument/didOpen", open_params(other_uri, other.text));
    const auto& counts = script.ranges_named("count");

    // Each name is rejected with -32602, JSON-RPC's invalid-params code: a leading digit, a
    // keyword, the built-in `say`, and a name with a space.
    for (const char* name : {"2x", "class", "say", "a b"}) {
        json params = at(script_uri, script.point("count_use"));
        params["newName"] = name;
        json rejected = client.request("textDocument/rename", params);
        EXPECT_EQ(rejected["error"], json({{"code", -32602},
                                           {"message", "`" + std::string(name) + "` is not a valid VeskScript identifier"}}));
    }

    // Prepare answers with the range of the identifier under the cursor, here the use
    // (`counts[1]`), not the declaration.
    EXPECT_EQ(client.request("textDocument/prepareRename", at(script_uri, script.point("count_use")))["result"], json(counts[1]));
    // A keyword under the cursor cannot be renamed, so the answer is null.
    EXPECT_TRUE(client.request("textDocument/prepareRename", at(script_uri, script.point("say")))["result"].is_null()) << "say";

    json keyword = at(script_uri, script.point("say"));
    keyword["newName"] = "shout";
    // Renaming from a keyword gives a null result, not an error, even though the new name is
    // valid.
    EXPECT_TRUE(client.request("textDocument/rename", keyword)["result"].is_null());

    json params = at(script_uri, script.point("count_use"));
    params["newName"] = "total";
    json edit = client.request("textDocument/rename", params)["result"];
    const json total = "total";
    // Edits are grouped into one entry per document with a null version, documents in URI order
    // (other before script) and each document's edits in position order.
    EXPECT_EQ(edit, json({{"documentChanges",
                           {{{"textDocument", {{"uri", other_uri}, {"version", nullptr}}},
                             {"edits", {{{"range", other.range("count")}, {"newText", total}}}}},
                            {{"textDocument", {{"uri", script_uri}, {"version", nullptr}}},
                             {"edits", {{{"range", counts[0]}, {"newText", total}},
                                        {{"range", counts[1]}, {"newText", total}}}}}}}}));
}

// The input lists b, an unparsable URI, a, then b again, which checks grouping, sorting and
// dropping in one call.
TEST(WorkspaceEdit, GroupsByUriAndDropsWhatDoesNotParse) {
    const analysis::Range r1{{0, 0}, {0, 1}}, r2{{1, 0}, {1, 1}};
    const std::vector<analysis::WorkspaceTextEdit> edits = {
        {"file:///b.vks", r1, "x"}, {"not a uri", r1, "x"}, {"file:///a.vks", r2, "y"}, {"file:///b.vks", r2, "z"}};
    // The conversion returns something optional-like; an empty result means no edit is left to
    // send.
    auto converted = workspace_edit(edits);
    ASSERT_TRUE(converted);
    const json edit = *converted;
    ASSERT_EQ(edit["documentChanges"].size(), 2u);
    // `a.vks` comes first although it was given after `b.vks`, because groups are ordered by URI.
    EXPECT_EQ(edit["documentChanges"][0]["textDocument"], json({{"uri", "file:///a.vks"}, {"version", nullptr}}));
    // b's second edit is "z", so edits within a group keep their input order.
    EXPECT_EQ(edit["documentChanges"][1]["edits"][1]["newText"], "z") << "edits keep their order";
    EXPECT_EQ(edit.size(), 1u) << "only documentChanges";

    // With no edits at all there is nothing to convert.
    EXPECT_FALSE(workspace_edit({}));
    const std::vector<analysis::WorkspaceTextEdit> unparsable = {{"::", r1, "x"}};
    // If every edit's URI fails to parse, the result is empty rather than an edit with no changes.
    EXPECT_FALSE(workspace_edit(unparsable));
    // A single location with an unparsable URI also converts to nothing.
    EXPECT_FALSE(to_location({"no scheme", r1}));
}

TEST_F(NavigationServer, CompletionAndHoverShapes) {
    TestClient client;
    initialize(client);
    client.notify("textDocument/didOpen", open_params(script_uri, script_text));

    // At the start of the `say` line nothing has been typed, so the module item's textEdit range
    // is empty at the cursor.
    json items = client.request("textDocument/completion", at(script_uri, script.point("statement")))["result"];
    ASSERT_TRUE(items.is_array());
    bool saw_module = false;
    const json here = {{"start", script.point("statement")}, {"end", script.point("statement")}};
    for (const auto& item : items) {
        if (item["label"] == "Shapes/Geometry" && item["detail"] == "VeskScript module") {
            saw_module = true;
            // Kind 9 is Module; only the module item carries `textEdit` and `filterText`, both set
            // to the full module path.
            EXPECT_EQ(item, json({{"label", "Shapes/Geometry"}, {"detail", "VeskScript module"}, {"kind", 9},
                                  {"textEdit", {{"range", here}, {"newText", "Shapes/Geometry"}}},
                                  {"filterText", "Shapes/Geometry"}}));
        } else {
            // Each other item has just label, detail and kind.
            EXPECT_EQ(item.size(), 3u) << item.dump();
        }
    }
    EXPECT_TRUE(saw_module);

    // After "/" the item replaces the whole module path typed so far, not only the last word.
    client.notify("textDocument/didOpen", open_params("file:///w/typing.vks", "from Shapes/\n"));
    // Column 12 is the end of "from Shapes/"; the edit starts at column 5, just after "from ", so
    // accepting it replaces "Shapes/" as a whole.
    const json typed = client.request("textDocument/completion", at("file:///w/typing.vks", 0, 12))["result"];
    ASSERT_TRUE(typed.is_array());
    for (const auto& item : typed) {
        if (item["label"] != "Shapes/Geometry") continue;
        EXPECT_EQ(item["textEdit"], json({{"range", {{"start", {{"line", 0}, {"character", 5}}},
                                                     {"end", {{"line", 0}, {"character", 12}}}}},
                                          {"newText", "Shapes/Geometry"}}));
        EXPECT_EQ(item["filterText"], "Shapes/Geometry");
    }
    // The imported `Point` comes first, labelled "import", ahead of the fixed words.
    EXPECT_EQ(items[0], json({{"label", "Point"}, {"detail", "import"}, {"kind", 9}}));
    // An unknown document: the fixed words and the one module, sorted by label.
    const json unknown = client.request("textDocument/completion", at("file:///w/none.vks", 0, 0))["result"];
    // For a document that was never opened, only the fixed words and the workspace's one module
    // are offered.
    std::vector<std::string> labels;
    for (const auto& item : unknown) labels.push_back(item["label"]);
    std::vector<std::string> expected = {
        "as", "async", "await", "but", "case", "catch", "class", "const", "default", "do", "else", "extends",
        "fn", "for", "from", "function", "if", "import", "in", "let", "method", "new", "return", "self",
        "spawn", "static", "super", "switch", "throw", "trait", "try", "unless", "while", "with",
        "assert", "debug", "die", "print", "say", "warn", "Shapes/Geometry"};
    // Sorting by byte value puts "Shapes/Geometry" first, since 'S' (0x53) comes before every
    // lower-case letter.
    std::ranges::sort(expected);
    EXPECT_EQ(labels, expected);

    // Hovering over a keyword gives its description as plain-string contents and the keyword's own
    // range.
    EXPECT_EQ(client.request("textDocument/hover", at(script_uri, script.point("let")))["result"],
              json({{"contents", "Declares a mutable local binding."}, {"range", script.range("let_word")}}));
    // The `:=` operator has no hover text, so the result is null.
    EXPECT_TRUE(client.request("textDocument/hover", at(script_uri, script.point("assign")))["result"].is_null())
        << "the = of :=";
}

TEST_F(NavigationServer, DocumentViewShapes) {
    TestClient client;
    initialize(client);
    const auto views = vesk::testing::parse_annotated(R"($fold[[/* one
   two */]]
$function[[function $name[[f]](x) {
  return $x[[x]];
}]]
)");
    client.notify("textDocument/didOpen", open_params(script_uri, views.text));
    const json document = {{"textDocument", {{"uri", script_uri}}}};

    // A block comment gives a range with both lines and characters and kind "comment";
    // `folding[0]` is taken to be that one.
    json folding = client.request("textDocument/foldingRange", document)["result"];
    const auto fold = views.range("fold");
    EXPECT_EQ(folding[0], json({{"startLine", fold.start.line}, {"startCharacter", fold.start.character},
                                {"endLine", fold.end.line}, {"endCharacter", fold.end.character}, {"kind", "comment"}}))
        << folding.dump();

    json selection = client.request("textDocument/selectionRange",
                                     {{"textDocument", {{"uri", script_uri}}},
                                      {"positions", {views.range("x").start, {{"line", 99}, {"character", 0}}}}})["result"];
    // Only one answer comes back, so a position outside the document is dropped, not answered with
    // a placeholder.
    ASSERT_EQ(selection.size(), 1u);
    // The innermost range is exactly the identifier `x` in the return statement.
    EXPECT_EQ(selection[0]["range"], json(views.range("x")));
    // Following `parent` links leads to the outermost range, which starts at the document's first
    // character and has no `parent` member.
    const json* outermost = &selection[0];
    while (outermost->contains("parent")) outermost = &(*outermost)["parent"];
    EXPECT_EQ(outermost->size(), 1u) << "no parent member at the top";
    EXPECT_EQ((*outermost)["range"]["start"], json({{"line", 0}, {"character", 0}}));

    json symbols = client.request("textDocument/documentSymbol", document)["result"];
    // The document gives exactly two symbols: the function, then one of kind 13, Variable in the
    // protocol's numbering.
    ASSERT_EQ(symbols.size(), 2u);
    // The symbol's `range` covers the whole function, while its `selectionRange` covers only the
    // name `f`.
    EXPECT_EQ(symbols[0], json({{"name", "f"}, {"detail", "function"}, {"kind", 12},
                                {"range", views.range("function")}, {"selectionRange", views.range("name")}}));
    EXPECT_EQ(symbols[1]["kind"], 13);

    // "POIN" matches `Point` regardless of case, and the match comes from the module file on disk,
    // not from an open document.
    json found = client.request("workspace/symbol", {{"query", "POIN"}})["result"];
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0], json({{"name", "Point"}, {"kind", 5}, {"containerName", "class"},
                              {"location", {{"uri", module_uri_}, {"range", module_.range()}}}}));
}

// A server driven directly, so that a test can fill its documentation cache.
class DirectServer : public NavigationServer {
protected:
    // Builds the server on the test's own connection, with the workspace root as module root and
    // the trust flag passed straight through, so a test can call server methods directly.
    Server make(bool trusted) {
        return Server(connection_, analysis::Analyzer::with_module_roots({root_}, {root_ / "none"}), toolchain::Toolchain{},
                      ServerSettings{}, trusted);
    }

    // The reply is taken on a second thread that starts before the request is handled; if the
    // request was not handled, closing the channel ends the waiting `receive` so the join cannot
    // hang.
    json ask(Server& server, const std::string& method, json params) {
        std::optional<Message> reply;
        std::thread taker([&] { reply = connection_.outgoing->receive(); });
        auto handled = server.handle_request(Request{1, method, std::move(params)});
        if (!handled) connection_.outgoing->close();
        taker.join();
        EXPECT_TRUE(handled) << method;
        if (!reply) return nullptr;
        json response = message_to_json(*reply);
        // Only the `result` member is returned; an error answer comes back as null.
        return response.value("result", json());
    }

    // Shared by `make`, the tests that build a server themselves, and `ask`, which reads replies
    // from its outgoing side.
    Connection connection_ = Connection::make();

    // Finds the module entry by its label and kind 9, skipping any other item with the same label;
    // null when there is none.
    static json module_item(const json& items) {
        for (const auto& item : items) {
            if (item["label"] == "Shapes/Geometry" && item["kind"] == 9) return item;
        }
        return nullptr;
    }
};

// Documents the analysis holds under URI text that does not parse (runs of them between others)
// add no workspace symbols; the others keep theirs, in order.
TEST_F(DirectServer, WorkspaceSymbolsLeaveOutUrisThatDoNotParse) {
    // Six documents with the same text are stored, three of them under URIs that do not parse, two
    // of those next to each other.
    auto analyzer = analysis::Analyzer::with_module_roots({root_}, {root_ / "none"});
    for (const char* uri : {"file:///w/a.vks", "not a uri", "file:///w/b.vks", "relative/c.vks", "relative/d.vks", "file:///w/e.vks"}) {
        analyzer.upsert_document(uri, "let first := 1;\nlet second := 2;\n");
    }
    Server server(connection_, std::move(analyzer), toolchain::Toolchain{}, ServerSettings{}, true);
    std::vector<std::string> found;
    // "ECO" matches "second" regardless of case but not "first", so each kept document gives
    // exactly one symbol.
    for (const json& symbol : ask(server, "workspace/symbol", {{"query", "ECO"}})) {
        found.push_back(symbol["location"]["uri"].get<std::string>() + " " + symbol["name"].get<std::string>());
    }
    EXPECT_EQ(found, (std::vector<std::string>{"file:///w/a.vks second", "file:///w/b.vks second", "file:///w/e.vks second"}));
}

// Documentation is never rendered on its own; it appears only after the server's cache holds text
// for the module's file.
TEST_F(DirectServer, CachedModuleDocumentationReachesCompletionAndResolve) {
    Server server = make(true);
    const json position = at(script_uri, 0, 0);
    const json plain = module_item(ask(server, "textDocument/completion", position));
    ASSERT_FALSE(plain.is_null());
    EXPECT_FALSE(plain.contains("documentation")) << "never rendered";
    // With nothing cached, resolve returns the item unchanged.
    EXPECT_EQ(ask(server, "completionItem/resolve", plain), plain) << "nothing cached yet";

    // The cache is keyed by the module's file path, and the text is served as markdown.
    server.cache_documentation(root_ / "modules/Shapes/Geometry.vkm", "Points and distances.");
    const json documentation = {{"kind", "markdown"}, {"value", "Points and distances."}};
    EXPECT_EQ(ask(server, "completionItem/resolve", plain)["documentation"], documentation);
    // Once cached, completion itself carries the documentation, not only resolve.
    EXPECT_EQ(module_item(ask(server, "textDocument/completion", position))["documentation"], documentation);

    json documented = plain;
    documented["documentation"] = "mine";
    // Documentation already on the item is kept as it is.
    EXPECT_EQ(ask(server, "completionItem/resolve", documented), documented);
    json keyword = plain;
    keyword["kind"] = 14;
    // Kind 14 (Keyword) is not a module item, so resolve leaves it alone.
    EXPECT_EQ(ask(server, "completionItem/resolve", keyword), keyword);
}

TEST_F(DirectServer, UntrustedWorkspacesServeNoDocumentation) {
    // The cache is filled even so, but an untrusted server serves it neither in completion nor in
    // resolve.
    Server server = make(false);
    server.cache_documentation(root_ / "modules/Shapes/Geometry.vkm", "Points and distances.");
    const json item = module_item(ask(server, "textDocument/completion", at(script_uri, 0, 0)));
    ASSERT_FALSE(item.is_null());
    EXPECT_FALSE(item.contains("documentation"));
    EXPECT_EQ(ask(server, "completionItem/resolve", item), item);
}

TEST(ProtocolShapes, SignatureHelpInlayHintsAndFoldingKinds) {
    const std::vector<std::string> parameters = {"a", "b"};
    // A single signature is wrapped with activeSignature 0, and the active parameter appears both
    // on the signature and at the top level.
    EXPECT_EQ(json(SignatureHelp{"f(a, b)", parameters, 1}),
              json({{"signatures", {{{"label", "f(a, b)"},
                                     {"parameters", {{{"label", "a"}}, {{"label", "b"}}}},
                                     {"activeParameter", 1}}}},
                    {"activeSignature", 0},
                    {"activeParameter", 1}}));
    // Kind 2 is Parameter in the protocol's numbering, and a hint always has padding on its right.
    EXPECT_EQ(json(InlayHint{{2, 4}, "width:"}), json({{"position", {{"line", 2}, {"character", 4}}},
                                                      {"label", "width:"},
                                                      {"kind", 2},
                                                      {"paddingRight", true}}));
    // "imports" is kept as a kind, while "other" and the empty string leave the `kind` member out
    // altogether.
    EXPECT_EQ(json(to_folding_range({"imports", 1, 0, 3, 2}))["kind"], "imports");
    EXPECT_FALSE(json(to_folding_range({"other", 1, 0, 3, 2})).contains("kind"));
    EXPECT_FALSE(json(to_folding_range({"", 1, 0, 3, 2})).contains("kind"));
}

}  // namespace
}  // namespace vesk::lsp
