// The binding table through an in-process client: every request the initialize reply advertises
// is answered, params that do not decode end the run for every bound method, and the requests
// that run tools are refused in an untrusted workspace before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

namespace fs = std::filesystem;
using testing::TestClient;
using testing::TestWorkspace;

// The programs a request could run (the runtime is asked for its version at discovery).
const char* const tool_programs[] = {"vesk-tidy.pl", "pod_parse", "veskdoc.pl", "veskprove", "veskbox"};

// A workspace with a distribution, a test file and every toolchain stand-in on PATH, each
// recording how it was run.
class Bindings : public ::testing::Test {
protected:
    // The five programs tools_run looks for go on PATH next to the runtime and the recorder, so
    // any request that starts one of them leaves a record. The metadata file and tests/basic.vks
    // give the package and test commands a real distribution and test file to work on.
    void SetUp() override {
        workspace_.install_stand_ins({"record.bash", "vesk", "vesk-tidy.pl", "pod_parse", "veskdoc.pl", "veskprove", "veskbox"});
        workspace_.write("vesk-distribution.json", R"({"name": "Demo", "version": "1", "author": "a", "license": "l"})");
        workspace_.write("tests/basic.vks", "say 1;\n");
    }

    // Passing trusted=false replaces the whole capabilities object with one that only sets
    // workspace.workspaceTrust.trusted to false. The default sends empty capabilities, so a client
    // that says nothing about trust gets a trusted workspace. The full reply envelope is returned,
    // and callers read ["result"] themselves.
    json initialize(TestClient& client, bool trusted = true) {
        json params = {{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}};
        if (!trusted) params["capabilities"] = {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}};
        return client.initialize(std::move(params));
    }

    // A program counts as run when bin/<name>.args exists. The list follows the order of
    // tool_programs, so a failed comparison against an empty vector names each program that ran.
    // The runtime "vesk" is left out, as the comment on tool_programs says.
    std::vector<std::string> tools_run() const {
        std::vector<std::string> run;
        for (const char* name : tool_programs) {
            if (fs::exists(workspace_.bin().string() + "/" + name + ".args")) run.emplace_back(name);
        }
        return run;
    }

    TestWorkspace workspace_{"bindings"};
};

json range_json(int l1, int c1, int l2, int c2) {
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

// This is a minimal call or type hierarchy item with every member the protocol requires; kind 5 is
// the LSP SymbolKind Class. Its uri names a file the test never writes or opens. UndecodableParams
// copies it as the base for its malformed variants.
const json hierarchy_item = {{"name", "A"},
                             {"kind", 5},
                             {"uri", "file:///w/a.vkm"},
                             {"range", range_json(0, 0, 0, 1)},
                             {"selectionRange", range_json(0, 0, 0, 1)}};

// Each key of the advertised capabilities maps to the requests it stands for, and every advertised
// command is added on top. Each request must get a reply, and an error reply must not say that the
// method or command is unknown.
TEST_F(Bindings, EveryAdvertisedRequestIsAnswered) {
    // scripts/a.vks is never written to disk; the server learns of it only through the didOpen
    // below.
    const std::string uri = workspace_.uri("scripts/a.vks");
    const json document = {{"textDocument", {{"uri", uri}}}};
    json position = document;
    position["position"] = {{"line", 0}, {"character", 4}};
    // Takes params by value, so each call returns a copy with one more member and leaves document
    // and position as they were. Nested calls, as in with(with(document, ...), ...), add two
    // members.
    const auto with = [](json params, const std::string& key, json value) {
        params[key] = std::move(value);
        return params;
    };
    // These are the two members that LSP FormattingOptions requires, shared by both formatting
    // requests.
    const json options = {{"tabSize", 4}, {"insertSpaces", true}};
    using Requests = std::vector<std::pair<std::string, json>>;
    // The requests each capability stands for, with params that decode; the notifications of
    // "textDocumentSync" and "workspace" are not requests.
    const std::map<std::string, Requests> requests_of = {
        {"textDocumentSync", {}},
        {"workspace", {}},
        {"selectionRangeProvider", {{"textDocument/selectionRange", with(document, "positions", {position["position"]})}}},
        {"hoverProvider", {{"textDocument/hover", position}}},
        {"completionProvider", {{"textDocument/completion", position}, {"completionItem/resolve", {{"label", "say"}}}}},
        {"signatureHelpProvider", {{"textDocument/signatureHelp", position}}},
        {"definitionProvider", {{"textDocument/definition", position}}},
        {"referencesProvider", {{"textDocument/references", with(position, "context", {{"includeDeclaration", true}})}}},
        {"documentHighlightProvider", {{"textDocument/documentHighlight", position}}},
        {"documentSymbolProvider", {{"textDocument/documentSymbol", document}}},
        {"workspaceSymbolProvider", {{"workspace/symbol", {{"query", ""}}}}},
        {"codeActionProvider",
         {{"textDocument/codeAction",
           with(with(document, "range", range_json(0, 0, 0, 1)), "context", {{"diagnostics", json::array()}})}}},
        {"codeLensProvider", {{"textDocument/codeLens", document}}},
        {"documentFormattingProvider", {{"textDocument/formatting", with(document, "options", options)}}},
        {"documentRangeFormattingProvider",
         {{"textDocument/rangeFormatting", with(with(document, "options", options), "range", range_json(0, 0, 0, 1))}}},
        {"renameProvider", {{"textDocument/rename", with(position, "newName", "renamed")}, {"textDocument/prepareRename", position}}},
        {"documentLinkProvider", {{"textDocument/documentLink", document}}},
        {"foldingRangeProvider", {{"textDocument/foldingRange", document}}},
        {"executeCommandProvider", {}},  // each advertised command, below
        {"callHierarchyProvider",
         {{"textDocument/prepareCallHierarchy", position},
          {"callHierarchy/incomingCalls", {{"item", hierarchy_item}}},
          {"callHierarchy/outgoingCalls", {{"item", hierarchy_item}}}}},
        {"semanticTokensProvider", {{"textDocument/semanticTokens/full", document}}},
        {"inlayHintProvider", {{"textDocument/inlayHint", with(document, "range", range_json(0, 0, 3, 0))}}},
        {"diagnosticProvider",
         {{"textDocument/diagnostic", document}, {"workspace/diagnostic", {{"previousResultIds", json::array()}}}}},
        {"typeHierarchyProvider",
         {{"textDocument/prepareTypeHierarchy", position},
          {"typeHierarchy/supertypes", {{"item", hierarchy_item}}},
          {"typeHierarchy/subtypes", {{"item", hierarchy_item}}}}},
    };
    // This uses the default trust, so requests that run tools are allowed in this test.
    TestClient client;
    const json capabilities = initialize(client)["result"]["capabilities"];
    // Position (0, 4) lands on the "1" of "say 1;", and the inlay hint range (0, 0) to (3, 0)
    // spans all three lines of this text.
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1},
                                     {"text", "say 1;\nfunction f(a) { return a; }\nf(2);\n"}}}});
    Requests requests;
    // A capability missing from requests_of is reported but does not stop the loop, so one run
    // lists every unknown capability. Keys mapped to empty lists add nothing.
    for (const auto& [capability, value] : capabilities.items()) {
        const auto found = requests_of.find(capability);
        if (found == requests_of.end()) {
            ADD_FAILURE() << "advertised, but no request known for " << capability;
            continue;
        }
        requests.insert(requests.end(), found->second.begin(), found->second.end());
    }
    // Each advertised command is sent with an empty arguments array.
    for (const auto& command : capabilities["executeCommandProvider"]["commands"]) {
        requests.push_back({"workspace/executeCommand", {{"command", command}, {"arguments", json::array()}}});
    }
    // Without this guard, a reply with no capabilities would make the loop below pass without
    // checking anything.
    ASSERT_FALSE(requests.empty());
    for (const auto& [method, params] : requests) {
        const json response = client.request(method, params);
        const std::string shown = method + " " + params.dump();
        // A null response means no reply came back at all. An error reply is allowed, since a
        // position may have nothing to answer with.
        ASSERT_FALSE(response.is_null()) << shown;
        if (!response.contains("result")) {
            // -32601 is JSON-RPC's "method not found". A message starting with "unsupported" is
            // the server's wording for an unknown command, as the untrusted test shows with
            // vesk.nothing.
            EXPECT_NE(response["error"]["code"], -32601) << shown << ": " << response.dump();
            EXPECT_FALSE(response["error"]["message"].get<std::string>().starts_with("unsupported"))
                << shown << ": " << response.dump();
        }
    }
    // finish must succeed, so none of these decodable params may end the run the way the params of
    // the next test do.
    EXPECT_TRUE(client.finish());
}

// Each case gets its own client because the bad message ends that run. The run's error must name
// the method, or match the case's exact message, and the server must send no response to the bad
// request. No tool may run in any case.
TEST_F(Bindings, UndecodableParamsEndTheRunWithoutAnAnswer) {
    const std::string uri = workspace_.uri("scripts/a.vks");
    // position lacks the members that references and rename also need, and no_position lacks the
    // position itself.
    const json position = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 0}}}};
    const json no_position = {{"textDocument", {{"uri", uri}}}};
    struct Case {
        std::string method;
        json params;
        bool notification = false;
        std::string message = {};  // empty: any message naming the method
    };
    // Other shapes that fail here include a number where selectionRange expects a Position, a
    // resolve item with no label, and an outgoingCalls item missing its uri and ranges. Formatting
    // also checks the exact message text.
    std::vector<Case> cases = {
        {"textDocument/references", position},  // no context
        {"textDocument/rename", position},      // no newName
        {"textDocument/definition", no_position},
        {"textDocument/selectionRange", {{"textDocument", {{"uri", uri}}}, {"positions", {1}}}},
        {"workspace/symbol", json::object()},
        {"completionItem/resolve", {{"kind", 9}}},
        {"textDocument/signatureHelp", no_position},
        {"textDocument/inlayHint", no_position},
        {"textDocument/prepareCallHierarchy", no_position},
        {"callHierarchy/incomingCalls", json::object()},
        {"callHierarchy/outgoingCalls", {{"item", {{"name", "f"}, {"kind", 12}}}}},
        {"textDocument/formatting", no_position, false, "could not decode the params of `textDocument/formatting`"},
    };
    // Hierarchy items not shaped like the protocol's.
    std::vector<json> bad_items = {json::object(), hierarchy_item, hierarchy_item, hierarchy_item};
    // The item keeps every other member and loses only the required selectionRange.
    bad_items[1].erase("selectionRange");
    // The kind is a string where the protocol wants a number.
    bad_items[2]["kind"] = "class";
    // detail is a number where the protocol wants a string.
    bad_items[3]["detail"] = 3;
    // The four bad items run under both type hierarchy methods, which adds eight cases.
    for (const std::string method : {"typeHierarchy/supertypes", "typeHierarchy/subtypes"}) {
        for (const json& bad : bad_items) cases.push_back({method, {{"item", bad}}});
    }
    // Every notification gets the same params with a numeric uri. The didOpen, didChange and
    // didClose notifications fail on that uri. $/cancelRequest and the two workspace notifications
    // fail because their own required members (id, event, changes) are missing.
    for (const char* method : {"textDocument/didOpen", "textDocument/didChange", "textDocument/didClose", "$/cancelRequest",
                               "workspace/didChangeWorkspaceFolders", "workspace/didChangeWatchedFiles"}) {
        cases.push_back({method, {{"textDocument", {{"uri", 42}}}}, true});
    }
    for (const Case& test : cases) {
        const std::string shown = test.method + " " + test.params.dump();
        TestClient client;
        initialize(client);
        if (test.notification) {
            client.notify(test.method, test.params);
        } else {
            // send_request does not wait for a reply, unlike request, so the run's end is observed
            // through wait.
            client.send_request(test.method, test.params);
        }
        const auto result = client.wait();
        // A false result means the run ended with an error instead of going on.
        ASSERT_FALSE(result) << shown;
        if (test.message.empty()) {
            EXPECT_NE(result.error().message.find(test.method), std::string::npos) << shown << ": " << result.error().message;
        } else {
            EXPECT_EQ(result.error().message, test.message) << shown;
        }
        // Every message the server sent must carry "method", so it is a notification or a server
        // request. That means no response, not even an error, was sent for the bad request.
        for (const auto& message : client.inbox()) EXPECT_TRUE(message.contains("method")) << shown << ": " << message.dump();
    }
    // This includes the formatting case: decoding fails before the formatter could be started.
    EXPECT_EQ(tools_run(), std::vector<std::string>{});
}

TEST_F(Bindings, UntrustedWorkspacesRefuseToolRunningRequestsBeforeAnythingRuns) {
    TestClient client;
    // The client marks the workspace untrusted for the whole session.
    initialize(client, false);
    const std::string uri = workspace_.uri("scripts/a.vks");
    // The text has trailing spaces, so formatting would have something to change if it ran.
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1},
                                                             {"text", "say 1;  \n"}}}});
    // doc carries both a range and options, so it decodes for both formatting requests and,
    // through its textDocument, for documentSymbol below.
    const json doc = {{"textDocument", {{"uri", uri}}},
                      {"range", range_json(0, 0, 0, 1)},
                      {"options", {{"tabSize", 4}, {"insertSpaces", true}}}};
    struct Case {
        std::string method;
        json params;
        std::string name;  // as the refusal names it
    };
    std::vector<Case> cases = {
        {"textDocument/formatting", doc, "formatting"},
        {"textDocument/rangeFormatting", doc, "range formatting"},
    };
    // Refused before their arguments are read: none, a test file, a URI of another host.
    for (const char* command : {"vesk.formatDocument", "vesk.testFile", "vesk.testWorkspace", "vesk.renderDocs",
                                "vesk.verifyPackage", "vesk.indexDocs"}) {
        // There are four argument forms per command: no arguments member, an empty array, a
        // workspace test file, and a URI whose host is "other". Six commands give 24 cases, plus
        // the two formatting requests.
        for (json arguments : {json(nullptr), json::array(), json({workspace_.uri("tests/basic.vks")}), json({"file://other/x"})}) {
            json params = {{"command", command}};
            // A null argument form means the member is left out, not sent as null.
            if (!arguments.is_null()) params["arguments"] = std::move(arguments);
            cases.push_back({"workspace/executeCommand", std::move(params), command});
        }
    }
    for (const Case& test : cases) {
        // -32803 is the LSP error code RequestFailed. The refusal names the feature in backticks,
        // not the method.
        EXPECT_EQ(client.request(test.method, test.params)["error"],
                  json({{"code", -32803},
                        {"message", "`" + test.name + "` is disabled because the client marked this workspace as untrusted"}}))
            << test.method << " " << test.params.dump();
    }
    EXPECT_EQ(tools_run(), std::vector<std::string>{});
    // Analysis features keep working, and an unknown command is still unknown.
    EXPECT_TRUE(client.request("textDocument/documentSymbol", doc).contains("result"));
    // An unknown command gets -32602 with the "unsupported" message, not the untrusted refusal, so
    // the trust check applies only to the commands that run tools.
    EXPECT_EQ(client.request("workspace/executeCommand", {{"command", "vesk.nothing"}})["error"],
              json({{"code", -32602}, {"message", "unsupported command `vesk.nothing`"}}));
}

}  // namespace
}  // namespace vesk::lsp
