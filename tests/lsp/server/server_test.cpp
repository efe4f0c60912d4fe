// The protocol loop through an in-process client: handshake, document notifications, the
// published diagnostics and the ways a run ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lsp/wire/capabilities.hpp"
#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;

// No toolchain programs: discovery looks only in an empty directory.
class ServerTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for every TEST_F, so each test gets its own workspace named
    // "server", constructed before the test body and destroyed after it.
    testing::TestWorkspace workspace_{"server"};
};

// Builds didOpen params with a default version of 1 and languageId "vesk". Tests about
// classification pass the language explicitly, because for untitled or unrecognised names the
// language id decides the document kind.
json open_params(const std::string& uri, const std::string& text, int version = 1, const std::string& language = "vesk") {
    return {{"textDocument", {{"uri", uri}, {"languageId", language}, {"version", version}, {"text", text}}}};
}

// Builds didChange params. Each element of changes is either a ranged() event or a bare {"text":
// ...} object, which carries no range and so stands for the whole new content.
json change_params(const std::string& uri, int version, json changes) {
    return {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", std::move(changes)}};
}

// Builds one ranged content change whose columns count UTF-16 units per line. For the line "say
// 1;", ranged(0, 4, 0, 5, "2") replaces the "1" and leaves "say 2;".
json ranged(int l1, int c1, int l2, int c2, const std::string& text) {
    return {{"range", {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}}},
            {"text", text}};
}

// Lists the code of each published diagnostic in the order it was sent, so the expectations also
// pin the order. nlohmann's conversion to std::string throws if a code is not a JSON string.
std::vector<std::string> codes(const json& published) {
    std::vector<std::string> out;
    for (const auto& diagnostic : published["diagnostics"]) out.push_back(diagnostic["code"]);
    return out;
}

// The result is checked against a written-out literal, so any change to the advertised
// capabilities or server info has to be made here on purpose, and then against
// initialize_result().
TEST_F(ServerTest, InitializeAnswersTheFixedCapabilities) {
    TestClient client;
    // These are the smallest params accepted here: null processId and rootUri and an empty
    // capabilities object. An object without capabilities is refused, as the handshake test shows.
    json response = client.initialize({{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}});
    ASSERT_TRUE(response.contains("result")) << response.dump();
    EXPECT_EQ(response["result"], json::parse(R"({
        "capabilities": {
            "textDocumentSync": {"openClose": true, "change": 2},
            "selectionRangeProvider": true,
            "hoverProvider": true,
            "completionProvider": {"resolveProvider": true, "triggerCharacters": ["/", ":"]},
            "signatureHelpProvider": {"triggerCharacters": ["(", ","], "retriggerCharacters": [","]},
            "definitionProvider": true,
            "referencesProvider": true,
            "documentHighlightProvider": true,
            "documentSymbolProvider": true,
            "workspaceSymbolProvider": true,
            "codeActionProvider": {"codeActionKinds": ["quickfix", "source"], "resolveProvider": false},
            "codeLensProvider": {"resolveProvider": false},
            "documentFormattingProvider": true,
            "documentRangeFormattingProvider": true,
            "renameProvider": {"prepareProvider": true},
            "documentLinkProvider": {"resolveProvider": false},
            "foldingRangeProvider": true,
            "executeCommandProvider": {"commands": ["vesk.doctor", "vesk.formatDocument", "vesk.testFile",
                "vesk.testWorkspace", "vesk.renderDocs", "vesk.verifyPackage", "vesk.packageReport",
                "vesk.dependencyGraph", "vesk.indexDocs", "vesk.replInstructions"]},
            "workspace": {"workspaceFolders": {"supported": true, "changeNotifications": true}},
            "callHierarchyProvider": true,
            "semanticTokensProvider": {
                "legend": {"tokenTypes": ["namespace", "class", "interface", "function", "method", "property",
                                          "variable", "parameter"],
                           "tokenModifiers": ["declaration"]},
                "range": false,
                "full": true},
            "inlayHintProvider": {"resolveProvider": false},
            "diagnosticProvider": {"identifier": "vesk", "interFileDependencies": true, "workspaceDiagnostics": true},
            "typeHierarchyProvider": true
        },
        "serverInfo": {"name": "vesk-lsp", "version": "0.7.0"}
    })"));
    EXPECT_EQ(response["result"], initialize_result()) << "what the handshake sends is the server's one result";
    const json& capabilities = response["result"]["capabilities"];
    EXPECT_EQ(capabilities["typeHierarchyProvider"], true);
    // Sync kind 2 is the protocol's incremental mode, which is why the later tests can send ranged
    // changes instead of whole texts.
    EXPECT_EQ(capabilities["textDocumentSync"], json({{"openClose", true}, {"change", 2}}));
    EXPECT_EQ(capabilities["executeCommandProvider"]["commands"].size(), 10u);
    EXPECT_EQ(capabilities["executeCommandProvider"]["commands"][0], "vesk.doctor");
    // With no positionEncoding in the answer, the protocol default, UTF-16, applies; that is the
    // unit the ranged() positions in this file count in.
    EXPECT_FALSE(capabilities.contains("positionEncoding"));
    EXPECT_EQ(response["result"]["serverInfo"], json({{"name", "vesk-lsp"}, {"version", "0.7.0"}}));
    EXPECT_TRUE(client.finish());
}

TEST_F(ServerTest, InitializeResultDoesNotDependOnTheClient) {
    TestClient plain;
    json a = plain.initialize();
    TestClient untrusted;
    // A second, separate client asks from an untrusted workspace with a module root in its
    // options. Its answer must equal the plain one, so neither trust nor settings changes what is
    // advertised.
    json b = untrusted.initialize({{"capabilities", {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}}},
                                   {"initializationOptions", {{"vesk", {{"moduleRoots", {"lib"}}}}}}});
    EXPECT_EQ(a["result"], b["result"]);
}

TEST_F(ServerTest, RequestsBeforeInitializeAreRefused) {
    TestClient client;
    json early = client.request("textDocument/hover", json::object());
    // -32002 is the protocol's ServerNotInitialized code, and the message goes on to name the
    // method that arrived instead of initialize.
    EXPECT_EQ(early["error"]["code"], -32002);
    EXPECT_TRUE(early["error"]["message"].get<std::string>().starts_with("expected initialize request, got "));
    client.notify("textDocument/didOpen", open_params("file:///w/a.vks", "x"));  // dropped
    json response = client.initialize();
    EXPECT_TRUE(response.contains("result"));
    client.sync();
    // Opening a .vks script publishes toolchain notes, as the next tests show. An empty list here
    // proves the early didOpen was discarded rather than queued until after the handshake.
    EXPECT_TRUE(client.take_published().empty());
    EXPECT_TRUE(client.finish());
}

// Each case drives a fresh client into a broken handshake and expects the whole run, not just one
// request, to fail. The prefixes differ by phase: before initialize the message ends in "got ",
// after it in "got: ".
TEST_F(ServerTest, HandshakeErrorsEndTheRun) {
    struct Case {
        const char* name;
        std::function<void(TestClient&)> script;
        const char* message_prefix;
    };
    const std::vector<Case> cases = {
        {"exit before initialize", [](TestClient& c) { c.notify("exit"); }, "expected initialize request, got "},
        {"end of input before initialize", [](TestClient& c) { c.finish(); }, "expected initialize request, got "},
        {"invalid params", [](TestClient& c) { c.send_request("initialize", json::array()); }, "client sent invalid initialize params"},
        {"missing capabilities", [](TestClient& c) { c.send_request("initialize", json::object()); }, "client sent invalid initialize params"},
        {"request instead of initialized",
         [](TestClient& c) {
             // This initialize is valid. Anything other than the initialized notification that
             // follows it, here a didSave, ends the run.
             c.request("initialize", {{"capabilities", json::object()}});
             c.notify("textDocument/didSave", json::object());
         },
         "expected initialized notification, got: "},
        {"end of input after initialize",
         [](TestClient& c) {
             // The same valid initialize, but the input ends before initialized arrives, which
             // fails with the initialized-phase message.
             c.request("initialize", {{"capabilities", json::object()}});
             c.finish();
         },
         "expected initialized notification, got: "},
    };
    for (const auto& test : cases) {
        TestClient client;
        test.script(client);
        // wait yields a result that tests false when the run ended with an error; the message is
        // then read from error().
        auto result = client.wait();
        ASSERT_FALSE(result) << test.name;
        EXPECT_TRUE(result.error().message.starts_with(test.message_prefix)) << test.name << ": " << result.error().message;
    }
}

// Three notifications give three publications, each tagged with the document's version at that
// moment: 3 after the open, then 4 after the change and still 4 for the close.
TEST_F(ServerTest, OpenChangeClosePublishWithVersions) {
    TestClient client;
    client.initialize();
    const std::string uri = "file:///w/scripts/a.vks";
    client.notify("textDocument/didOpen", open_params(uri, "say 1;\n", 3));
    // Replaces code units 4 to 5 of the first line, which is the digit, so the text becomes "say
    // 2;\n".
    client.notify("textDocument/didChange", change_params(uri, 4, json::array({ranged(0, 4, 0, 5, "2")})));
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    client.sync();
    auto published = client.take_published();
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[0]["version"], 3);
    // With discovery finding no programs, a script gets one note per missing tool: formatter
    // first, doc renderer second.
    EXPECT_EQ(codes(published[0]), (std::vector<std::string>{"missing-formatter", "missing-doc-renderer"}));
    const json& note = published[0]["diagnostics"][0];
    EXPECT_EQ(note["severity"], 4);
    EXPECT_EQ(note["source"], "vesk-toolchain");
    EXPECT_EQ(note["range"], json({{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}));
    EXPECT_EQ(published[1]["version"], 4);
    EXPECT_EQ(published[2]["version"], 4);  // the version the snapshot had when it closed
    // Closing clears the client's list by publishing an empty one.
    EXPECT_TRUE(published[2]["diagnostics"].empty());
    EXPECT_TRUE(client.finish());
}

TEST_F(ServerTest, RangedChangesPublishWhatOpeningTheSameTextPublishes) {
    // Several ranged changes per notification, each addressing the text the earlier ones left, on
    // lines with CR LF and characters outside the BMP; the analysis parses them from the previous
    // tree, and the result must be what a fresh document of the same text gives.
    struct Step {
        json changes;
        std::string text;  // the document after the changes
    };
    const std::vector<Step> steps = {
        {json::array({ranged(1, 14, 1, 15, "zz"), ranged(2, 4, 2, 4, "let q := zz;\n    ")}),
         "function f(a) {\r\n    say \"\xF0\x9F\x98\x80\", zz;\n    let q := zz;\n    return a + b;\n}\n"},
        {json::array({ranged(1, 0, 2, 0, ""), ranged(0, 15, 0, 15, " /* c */")}),
         "function f(a) { /* c */\r\n    let q := zz;\n    return a + b;\n}\n"},
        {json::array({ranged(2, 16, 2, 16, " +")}), "function f(a) { /* c */\r\n    let q := zz;\n    return a + b +;\n}\n"},
        {json::array({ranged(2, 16, 2, 18, ""), ranged(3, 1, 3, 1, "\nfunction g() { return f(q); }")}),
         "function f(a) { /* c */\r\n    let q := zz;\n    return a + b;\n}\nfunction g() { return f(q); }\n"},
    };
    TestClient client;
    client.initialize();
    const std::string uri = "file:///w/scripts/edited.vks";
    client.notify("textDocument/didOpen",
                  open_params(uri, "function f(a) {\r\n    say \"\xF0\x9F\x98\x80\", a;\n    return a + b;\n}\n", 1));
    // The publication from the first open is discarded so that each loop pass sees only the two
    // publications it causes.
    client.sync();
    client.take_published();
    int version = 1;
    for (const Step& step : steps) {
        ++version;
        client.notify("textDocument/didChange", change_params(uri, version, step.changes));
        // Opening a new URI at each step with the text the changes should produce gives a
        // reference publication computed from scratch.
        client.notify("textDocument/didOpen", open_params("file:///w/scripts/fresh" + std::to_string(version) + ".vks", step.text));
        client.sync();
        const auto published = client.take_published();
        // The first publication is the edited document's and the second the fresh one's, in the
        // order the notifications were sent.
        ASSERT_EQ(published.size(), 2u);
        EXPECT_EQ(published[0]["version"], version);
        // Guards against two empty lists comparing equal and so hiding a broken incremental parse.
        EXPECT_FALSE(published[0]["diagnostics"].empty());
        EXPECT_EQ(published[0]["diagnostics"], published[1]["diagnostics"]) << step.text;
    }
}

// One open per row on a single client. The path decides before the language id: a .vks file is a
// script even as plaintext, a file under tests adds the test-runner note, distribution metadata
// gets only the package-verifier note, and an untitled document is a script by its vesk language
// id.
TEST_F(ServerTest, PublishedListsFollowTheDocumentKind) {
    struct Case {
        const char* uri;
        const char* language;
        const char* text;
        std::vector<std::string> codes;
    };
    const std::vector<Case> cases = {
        {"file:///w/scripts/a.vks", "plaintext", "", {"missing-formatter", "missing-doc-renderer"}},
        {"file:///w/tests/basic.vks", "vesk", "", {"missing-formatter", "missing-doc-renderer", "missing-test-runner"}},
        {"file:///w/modules/Foo.vkm", "vesk", "", {"missing-formatter", "missing-doc-renderer"}},
        {"file:///w/vesk-distribution.json", "json",
         R"({"name": "demo", "version": "1.0", "author": "A", "license": "MIT", "abstract": "Demo."})",
         {"missing-package-verifier"}},
        {"file:///w/notes.txt", "plaintext", "hello", {}},
        {"untitled:Untitled-1", "vesk", "", {"missing-formatter", "missing-doc-renderer"}},
    };
    TestClient client;
    client.initialize();
    for (const auto& test : cases) {
        client.notify("textDocument/didOpen", open_params(test.uri, test.text, 1, test.language));
        client.sync();
        auto published = client.take_published();
        // Exactly one publication per open, even for notes.txt, whose list is empty.
        ASSERT_EQ(published.size(), 1u) << test.uri;
        EXPECT_EQ(published[0]["uri"], test.uri);
        EXPECT_EQ(codes(published[0]), test.codes) << test.uri;
    }
}

TEST_F(ServerTest, ChangesToUnopenedDocumentsAndClosesOfThem) {
    TestClient client;
    client.initialize();
    // A change to a URI that was never opened is ignored: it neither ends the run nor publishes
    // anything.
    client.notify("textDocument/didChange", change_params("file:///w/x.vks", 2, json::array({{{"text", "x"}}})));
    client.sync();
    EXPECT_TRUE(client.take_published().empty());

    // Closing that unopened URI still publishes an empty list, but with no version, since no
    // snapshot ever existed to take one from.
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///w/x.vks"}}}});
    client.sync();
    auto published = client.take_published();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FALSE(published[0].contains("version"));
    EXPECT_TRUE(published[0]["diagnostics"].empty());
}

TEST_F(ServerTest, ReopeningReplacesTheSnapshot) {
    TestClient client;
    client.initialize();
    client.notify("textDocument/didOpen", open_params("file:///w/a.vks", "first", 1));
    // The second open of the same URI brings new text and version 7, and it must replace the first
    // snapshot rather than be rejected.
    client.notify("textDocument/didOpen", open_params("file:///w/a.vks", "second", 7));
    // Column 6 is past the end of the five-character "first". Had the old text stayed, this change
    // would be an invalid start and end the run, so a third publication proves the reopen took
    // effect.
    client.notify("textDocument/didChange", change_params("file:///w/a.vks", 8, json::array({ranged(0, 6, 0, 6, "!")})));
    client.sync();
    auto published = client.take_published();
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[1]["version"], 7);
    EXPECT_EQ(published[2]["version"], 8);  // a position at the end of "second" exists only in the new text
}

TEST_F(ServerTest, KindChangesAwayFromVeskScriptStopAnalysis) {
    TestClient client;
    client.initialize();
    // An extensionless file is a script only while its first line names vesk.
    client.notify("textDocument/didOpen", open_params("file:///w/bin/tool", "#!/usr/bin/env vesk\nsay 1\n", 1, "shellscript"));
    // Characters 15 to 19 of "#!/usr/bin/env vesk" are the word "vesk". Replacing it with "perl"
    // makes the file no longer a shebang script, so the second publication clears its list.
    client.notify("textDocument/didChange", change_params("file:///w/bin/tool", 2, json::array({ranged(0, 15, 0, 19, "perl")})));
    client.sync();
    auto published = client.take_published();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_FALSE(published[0]["diagnostics"].empty());
    EXPECT_TRUE(published[1]["diagnostics"].empty());
}

TEST_F(ServerTest, InvalidChangesEndTheRun) {
    struct Case {
        json change;
        std::string message;
    };
    const std::string uri = "file:///w/a.vks";
    const std::vector<Case> cases = {
        {ranged(5, 0, 5, 0, "x"), "invalid change start for " + uri},
        {ranged(0, 0, 0, 99, "x"), "invalid change end for " + uri},
        {ranged(0, 3, 0, 1, "x"), "invalid change range for " + uri},
    };
    for (const auto& test : cases) {
        TestClient client;
        client.initialize();
        client.notify("textDocument/didOpen", open_params(uri, "abcdef", 1));
        client.notify("textDocument/didChange", change_params(uri, 2, json::array({test.change})));
        auto result = client.wait();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, test.message);
    }
}

// A didSave and an unknown $/ notification are both handled without publishing and without an
// error, so the run still finishes cleanly.
TEST_F(ServerTest, UnknownNotificationsAndResponsesAreDropped) {
    TestClient client;
    client.initialize();
    client.notify("textDocument/didSave", {{"textDocument", {{"uri", "file:///w/a.vks"}}}});
    client.notify("$/somethingElse", json::array());
    client.sync();
    EXPECT_TRUE(client.take_published().empty());
    EXPECT_TRUE(client.finish());
}

TEST_F(ServerTest, ShutdownKeepsServingUntilExit) {
    TestClient client;
    client.initialize();
    // shutdown answers with a null result, but the server goes on reading requests until exit.
    json shutdown = client.request("shutdown");
    EXPECT_TRUE(shutdown.contains("result"));
    EXPECT_TRUE(shutdown["result"].is_null());
    json after = client.request("textDocument/unknownThing", json::object());
    // -32601 is the protocol's MethodNotFound code. The method name appears in backquotes, and no
    // data member is sent.
    EXPECT_EQ(after["error"]["code"], -32601);
    EXPECT_EQ(after["error"]["message"], "unsupported request `textDocument/unknownThing`");
    EXPECT_FALSE(after["error"].contains("data"));
    client.notify("exit");
    // exit after shutdown counts as a successful end of the run.
    EXPECT_TRUE(client.wait());
}

// A pull request for the metadata file before it is opened gets an empty full report. Once the
// file is open, even with the text "{}", its report ends with the package-verifier note. Only the
// last item is pinned, so other items may come before it.
TEST_F(ServerTest, PullDiagnosticsUseMetadataCheckOnlyForOpenMetadata) {
    TestClient client;
    client.initialize();
    json closed = client.request("textDocument/diagnostic", {{"textDocument", {{"uri", "file:///w/vesk-distribution.json"}}}});
    EXPECT_EQ(closed["result"], json({{"kind", "full"}, {"items", json::array()}}));
    client.notify("textDocument/didOpen", open_params("file:///w/vesk-distribution.json", "{}", 1, "json"));
    json open = client.request("textDocument/diagnostic", {{"textDocument", {{"uri", "file:///w/vesk-distribution.json"}}}});
    EXPECT_EQ(open["result"]["kind"], "full");
    ASSERT_FALSE(open["result"]["items"].empty());
    EXPECT_EQ(open["result"]["items"].back()["code"], "missing-package-verifier");
}

// a.vks is republished once per workspace notification and keeps version 5, while notes.txt, which
// is not analysed, gets nothing.
TEST_F(ServerTest, WorkspaceResetsRepublishOpenDocuments) {
    TestClient client;
    client.initialize({{"capabilities", json::object()}, {"rootUri", "file:///w"}});
    client.notify("textDocument/didOpen", open_params("file:///w/a.vks", "", 5));
    client.notify("textDocument/didOpen", open_params("file:///w/notes.txt", "", 1, "plaintext"));
    client.sync();
    client.take_published();

    // A configuration change carrying only an unrelated key still causes one republish.
    client.notify("workspace/didChangeConfiguration", {{"settings", {{"other", 1}}}});
    // A changed metadata file takes the full reset (source files alone are refreshed one by one).
    client.notify("workspace/didChangeWatchedFiles",
                  {{"changes", {{{"uri", "file:///w/vesk-distribution.json"}, {"type", 2}}}}});
    // Adding a workspace folder outside the root is the third reset.
    client.notify("workspace/didChangeWorkspaceFolders",
                  {{"event", {{"added", {{{"uri", "file:///v"}, {"name", "v"}}}}, {"removed", json::array()}}}});
    client.sync();
    auto published = client.take_published();
    ASSERT_EQ(published.size(), 3u);  // one per reset, the text file gets nothing
    for (const auto& params : published) {
        EXPECT_EQ(params["uri"], "file:///w/a.vks");
        EXPECT_EQ(params["version"], 5);
    }
}

// Only the boolean false untrusts; the string "no" leaves the workspace trusted.
// initializationOptions.workspaceTrust.trusted counts only when the capability carries no such
// key, as the fourth row shows.
TEST(WorkspaceTrust, OnlyTheBooleanFalseUntrusts) {
    struct Case {
        json params;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {json::object(), true},
        {{{"capabilities", {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}}}}, false},
        {{{"capabilities", {{"workspace", {{"workspaceTrust", {{"trusted", "no"}}}}}}}}, true},
        {{{"initializationOptions", {{"workspaceTrust", {{"trusted", false}}}}}}, false},
        // The capability decides when present, even with a non-boolean value.
        {{{"capabilities", {{"workspace", {{"workspaceTrust", {{"trusted", nullptr}}}}}}},
          {"initializationOptions", {{"workspaceTrust", {{"trusted", false}}}}}},
         true},
    };
    for (const auto& test : cases) EXPECT_EQ(workspace_trust_from_initialize(test.params), test.trusted) << test.params.dump();
}

}  // namespace
}  // namespace vesk::lsp
