// The whole-workspace answers through an in-process server: "workspace/diagnostic" with its
// progress, cancellation and the messages that arrive while it runs, and the dependency graph and
// package report commands.
#include <gtest/gtest.h>

#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;
using testing::TestWorkspace;

// Sends an empty `previousResultIds`, so there are no earlier reports to compare against.
const json no_previous = {{"previousResultIds", json::array()}};

// A `workDoneToken` is what turns on `$/progress` messages; every progress message then carries
// this token.
json with_token(int token) {
    json params = no_previous;
    params["workDoneToken"] = token;
    return params;
}

// Every "$/progress" value in the inbox, in order.
std::vector<json> progress_values(const std::vector<json>& inbox) {
    // Values are pulled from the whole inbox the client has gathered so far, so counts grow from
    // one request to the next.
    std::vector<json> values;
    for (const auto& message : inbox) {
        if (message.value("method", "") == "$/progress") values.push_back(message["params"]["value"]);
    }
    return values;
}

std::vector<std::string> progress_messages(const std::vector<json>& inbox) {
    std::vector<std::string> texts;
    // Joins each value's kind and message as "kind: message", with an empty message when the value
    // has none.
    for (const auto& value : progress_values(inbox)) texts.push_back(value["kind"].get<std::string>() + ": " + value.value("message", ""));
    return texts;
}

// The response to the request with this id, or null.
json response(const std::vector<json>& inbox, int id) {
    // Responses are recognised as messages with no `method`, and their id is compared as json, so
    // the string "2" would not match the number 2.
    for (const auto& message : inbox) {
        if (!message.contains("method") && message.value("id", json()) == id) return message;
    }
    return nullptr;
}

// A workspace with package diagnostics in two files: a module with a duplicate declaration
// and a distribution whose metadata is not JSON.
class WorkspaceReports : public ::testing::Test {
protected:
    // The module declares `area` twice (a duplicate-declaration error), `Point.vkm` is clean and
    // gives no report item, and the distribution metadata "{" is not valid JSON.
    void SetUp() override {
        workspace_.write("modules/Shapes/Geometry.vkm", R"(function area(r) { return r; }
function area(r) { return r; }
)");
        workspace_.write("modules/Shapes/Point.vkm", "class Point { }\n");
        workspace_.write("vesk-distribution.json", "{");
    }

    json initialize(TestClient& client) {
        // The root is passed as a URI, so that reports name files by URI.
        return client.initialize({{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}});
    }

    TestWorkspace workspace_{"workspace-reports"};
};

TEST_F(WorkspaceReports, DiagnosticsGroupedByFileWithProgress) {
    TestClient client;
    initialize(client);
    // The open copy of the module shadows the indexed one and lends the report its version.
    const std::string geometry = workspace_.uri("modules/Shapes/Geometry.vkm");
    // The open text at version 7 declares `f` three times, replacing the file's two `area`
    // declarations.
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", geometry}, {"languageId", "vesk"}, {"version", 7},
                                                             {"text", "function f() { }\nfunction f() { }\nfunction f() { }\n"}}}});
    // Waits until the server has handled the open, so its publish is already in the client's
    // inbox.
    client.sync();
    const auto published = client.take_published();
    ASSERT_EQ(published.size(), 1u);
    std::size_t analysis_diagnostics = 0;
    // Counts only analysis diagnostics: anything from the "vesk-toolchain" source is left out, and
    // the three declarations of `f` give at least two.
    for (const auto& diagnostic : published[0]["diagnostics"]) analysis_diagnostics += diagnostic["source"] != "vesk-toolchain";
    ASSERT_GE(analysis_diagnostics, 2u);

    json answer = client.request("workspace/diagnostic", with_token(5));
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    const json& items = answer["result"]["items"];
    // Only files that have diagnostics appear, so `Point.vkm` is absent.
    ASSERT_EQ(items.size(), 2u) << items.dump();
    // ".../modules/..." sorts before ".../vesk-distribution.json" because 'm' comes before 'v'.
    EXPECT_EQ(items[0]["uri"], geometry) << "ascending URI text";
    EXPECT_EQ(items[0]["kind"], "full");
    EXPECT_EQ(items[0]["version"], 7);
    EXPECT_EQ(items[0]["items"].size(), analysis_diagnostics) << "the open text's, not the file's";
    EXPECT_EQ(items[0]["items"][0]["code"], "duplicate-declaration");
    EXPECT_EQ(items[1]["uri"], workspace_.uri("vesk-distribution.json"));
    // The metadata file is not open, so it has no version.
    EXPECT_TRUE(items[1]["version"].is_null());
    EXPECT_EQ(items[1]["items"][0]["code"], "metadata-invalid-json");
    // These are the only members; the item carries no uri, tags or related information.
    EXPECT_EQ(items[1]["items"][0].size(), 5u) << "range, severity, code, source and message only";

    const auto values = progress_values(client.inbox());
    // The four values are begin, two reports and end.
    ASSERT_EQ(values.size(), 4u);
    // Only begin carries the title; begin starts at 0 percent and the first report is at 50.
    EXPECT_EQ(values[0], json({{"kind", "begin"}, {"title", "VeskScript workspace diagnostics"}, {"cancellable", true},
                               {"message", "Collecting workspace diagnostics"}, {"percentage", 0}}));
    EXPECT_EQ(values[1], json({{"kind", "report"}, {"cancellable", true}, {"message", "Collected package diagnostics"},
                               {"percentage", 50}}));
    EXPECT_EQ(values[2]["message"], "Prepared workspace diagnostic report");
    EXPECT_EQ(values[3], json({{"kind", "end"}, {"message", "Workspace diagnostics ready"}}));
    // Every progress message carries the request's token.
    for (const auto& message : client.inbox()) {
        if (message.value("method", "") == "$/progress") {
            EXPECT_EQ(message["params"]["token"], 5);
        }
    }
}

TEST(WorkspaceDiagnostics, AnEmptyWorkspaceWithoutTokenSendsNoProgress) {
    TestWorkspace workspace("workspace-empty");
    TestClient client;
    client.initialize({{"capabilities", json::object()}, {"rootUri", workspace.root_uri()}});
    // With no `workDoneToken` and nothing to report, the answer is an empty items list and no
    // progress at all.
    EXPECT_EQ(client.request("workspace/diagnostic", no_previous)["result"], json({{"items", json::array()}}));
    EXPECT_TRUE(progress_values(client.inbox()).empty());

    // With a token: begin, two reports and end around the same empty answer.
    EXPECT_EQ(client.request("workspace/diagnostic", with_token(1))["result"], json({{"items", json::array()}}));
    // The inbox held no progress before this request, so all four values come from it.
    EXPECT_EQ(progress_values(client.inbox()).size(), 4u);
}

TEST_F(WorkspaceReports, CancellationRecordedBeforeTheFirstCheck) {
    TestClient client;
    initialize(client);
    // Request ids of the scripted client count from 1: the initialize request was 1, the next is 2.
    client.notify("$/cancelRequest", {{"id", 2}});
    json answer = client.request("workspace/diagnostic", with_token(9));
    // -32800 is the protocol's RequestCancelled code, and the answer has no result.
    EXPECT_EQ(answer["error"], json({{"code", -32800}, {"message", "Workspace diagnostics cancelled"}}));
    EXPECT_FALSE(answer.contains("result"));
    // Cancellation is seen before the first step, so only begin and a cancelled end are reported.
    EXPECT_EQ(progress_messages(client.inbox()),
              (std::vector<std::string>{"begin: Collecting workspace diagnostics", "end: Workspace diagnostics cancelled"}));

    // Without a token nothing more is reported.
    client.notify("$/cancelRequest", {{"id", 3}});
    EXPECT_EQ(client.request("workspace/diagnostic", no_previous)["error"]["code"], -32800);
    // The inbox still holds the earlier two values, so this untokened request added none.
    EXPECT_EQ(progress_values(client.inbox()).size(), 2u);
}

TEST_F(WorkspaceReports, CancellationIdsCompareByTypeAndValue) {
    TestClient client;
    initialize(client);
    // A string "2" does not cancel the request with number id 2.
    client.notify("$/cancelRequest", {{"id", "2"}});  // a string, not the number 2
    EXPECT_TRUE(client.request("workspace/diagnostic", no_previous).contains("result"));
}

TEST_F(WorkspaceReports, CancellationDrainedWhileRunning) {
    struct Case {
        const char* name;
        // Zero holds the server at its very first progress message, begin; two holds it after both
        // reports, at the end message.
        int taken_before_hold;  // the server blocks sending the next progress message
        std::vector<std::string> progress;
    };
    const std::vector<Case> cases = {
        {"before the first check", 0,
         {"begin: Collecting workspace diagnostics", "end: Workspace diagnostics cancelled"}},
        {"after the last report", 2,
         {"begin: Collecting workspace diagnostics", "report: Collected package diagnostics",
          "report: Prepared workspace diagnostic report", "end: Workspace diagnostics cancelled"}},
    };
    for (const auto& test : cases) {
        TestClient client;
        initialize(client);
        // The client stops taking messages after the given count, so the server blocks while
        // sending the next one.
        client.hold_after(test.taken_before_hold);
        ASSERT_TRUE(client.send_request("workspace/diagnostic", with_token(3)));  // id 2
        ASSERT_TRUE(client.wait_until_server_blocks()) << test.name;
        // The cancel is sent while the server is still blocked, so it is queued before the run
        // reaches its next check.
        std::thread cancel = client.send_while_server_blocks(Notification{"$/cancelRequest", {{"id", 2}}});
        client.release();
        cancel.join();
        client.sync();
        const auto inbox = client.inbox();
        // In both cases the request fails with -32800 and the progress ends with a cancelled end.
        EXPECT_EQ(response(inbox, 2)["error"]["code"], -32800) << test.name;
        EXPECT_EQ(progress_messages(inbox), test.progress) << test.name;
    }
}

TEST_F(WorkspaceReports, MessagesArrivingMeanwhileAreServedAfterInOrder) {
    TestClient client;
    initialize(client);
    const std::string script = workspace_.uri("scripts/run.vks");
    // Holding after one message blocks the server right after begin, while its diagnostic run is
    // in progress.
    client.hold_after(1);  // begin
    ASSERT_TRUE(client.send_request("workspace/diagnostic", with_token(4)));  // id 2
    ASSERT_TRUE(client.wait_until_server_blocks());
    // The open and the hover arrive while the run is blocked, in that order.
    std::thread open = client.send_while_server_blocks(
        Notification{"textDocument/didOpen", {{"textDocument", {{"uri", script}, {"languageId", "vesk"}, {"version", 1}, {"text", "say 1;\n"}}}}});
    std::thread hover = client.send_while_server_blocks(
        Request{100, "textDocument/hover", {{"textDocument", {{"uri", script}}}, {"position", {{"line", 0}, {"character", 1}}}}});
    client.release();
    open.join();
    hover.join();
    client.sync();

    std::vector<std::string> order;
    for (const auto& message : client.inbox()) {
        if (message.value("method", "") == "textDocument/publishDiagnostics") order.push_back("published");
        if (message.value("id", json()) == 2) order.push_back("workspace report");
        if (message.value("id", json()) == 100) order.push_back("hover");
    }
    // Messages that arrived during the run are served only after its report, and in the order they
    // arrived: the open's publish, then the hover.
    EXPECT_EQ(order, (std::vector<std::string>{"workspace report", "published", "hover"}));
    EXPECT_TRUE(response(client.inbox(), 2).contains("result"));
    // The hover answer is not null because the open was handled before it.
    EXPECT_FALSE(response(client.inbox(), 100)["result"].is_null()) << "the document was open by then";
}

TEST_F(WorkspaceReports, DependencyGraphAndPackageReportCommands) {
    // Valid metadata replaces the broken file and lists two dependencies, Text/Format before
    // Shapes/Point.
    workspace_.write("vesk-distribution.json",
                     R"({"name": "Shapes", "version": "1.0", "author": "A", "license": "MIT", "abstract": "Shapes.",
                         "dependencies": {"Text/Format": "1", "Shapes/Point": "1"}})");
    // The script imports Shapes/Point twice and one module that does not exist.
    workspace_.write("scripts/draw.vks", R"(from Shapes/Point import Point;
from Missing/Thing import nothing;
from Shapes/Point import Point;
)");
    TestClient client;
    initialize(client);
    // Raw outgoing frames are kept so that member order can be checked as sent.
    client.keep_written();

    json graph = client.request("workspace/executeCommand", {{"command", "vesk.dependencyGraph"}})["result"];
    const std::string point_uri = workspace_.uri("modules/Shapes/Point.vkm");
    const std::string draw_uri = workspace_.uri("scripts/draw.vks");
    std::vector<std::string> ids;
    for (const auto& node : graph["nodes"]) ids.push_back(node["id"]);
    // Node ids sort by byte value: "Missing" and "Shapes" come before the lower-case "file:" of
    // the script's URI; Shapes/Geometry is a node though nothing imports it.
    EXPECT_EQ(ids, (std::vector<std::string>{"Missing/Thing", "Shapes/Geometry", "Shapes/Point", draw_uri}));
    EXPECT_EQ(graph["nodes"][0], json({{"id", "Missing/Thing"}, {"kind", "unresolved"}, {"uri", nullptr}}));
    EXPECT_EQ(graph["nodes"][3], json({{"id", draw_uri}, {"kind", "document"}, {"uri", draw_uri}}));
    // There is one edge per import line, the repeated import included.
    ASSERT_EQ(graph["edges"].size(), 3u);
    EXPECT_EQ(graph["edges"][0]["to"], "Missing/Thing");
    EXPECT_EQ(graph["edges"][0]["resolved"], false);
    EXPECT_TRUE(graph["edges"][0]["targetUri"].is_null());
    // The range covers "Shapes/Point": 5 characters of "from " start it and its 12 characters end
    // it at 17.
    EXPECT_EQ(graph["edges"][1], json({{"from", draw_uri},
                                       {"range", {{"start", {{"line", 0}, {"character", 5}}}, {"end", {{"line", 0}, {"character", 17}}}}},
                                       {"resolved", true},
                                       {"targetUri", point_uri},
                                       {"to", "Shapes/Point"}}));
    EXPECT_EQ(graph["edges"][2]["range"]["start"]["line"], 2) << "the same module twice, by position";
    // Members in name order, as written to the client.
    const auto written = client.written();
    ASSERT_FALSE(written.empty());
    const std::string& frame = written.back();
    // The serialised result puts `edges` first and starts each edge with `from`, so object members
    // go out in name order.
    EXPECT_NE(frame.find(R"("result":{"edges":[{"from":)"), std::string::npos) << frame;
    EXPECT_LT(frame.find(R"("edges":)"), frame.find(R"("nodes":)")) << frame;

    json report = client.request("workspace/executeCommand", {{"command", "vesk.packageReport"}})["result"];
    // Dependencies come back sorted by name, not in the metadata's order.
    EXPECT_EQ(report["dependencies"], json({"Shapes/Point", "Text/Format"}));
    // The root is reported as a filesystem path, not a URI.
    EXPECT_EQ(report["root"], workspace_.root().string());
    // Document diagnostics first, in document order; the metadata's after them.
    const std::string metadata_uri = workspace_.uri("vesk-distribution.json");
    bool in_metadata = false, unresolved = false;
    for (const auto& diagnostic : report["diagnostics"]) {
        // Each diagnostic has six members; severity is a word such as "Error", not a number.
        EXPECT_EQ(diagnostic.size(), 6u) << diagnostic.dump();
        // Once a metadata diagnostic is seen, no document diagnostic may follow it.
        if (diagnostic["uri"] == metadata_uri) {
            in_metadata = true;
        } else {
            EXPECT_FALSE(in_metadata) << diagnostic.dump();
        }
        // The unresolved import of Missing/Thing is reported with source "vesk-module" at Error
        // severity.
        if (diagnostic["uri"] == draw_uri && diagnostic["source"] == "vesk-module") {
            unresolved = true;
            EXPECT_EQ(diagnostic["severity"], "Error");
        }
    }
    EXPECT_TRUE(unresolved) << report.dump();

    // A path outside every distribution describes the first one; with a "file:" URI as well.
    for (json argument : {json("/elsewhere/x.vks"), json(workspace_.uri("scripts/draw.vks"))}) {
        json other = client.request("workspace/executeCommand",
                                    {{"command", "vesk.packageReport"}, {"arguments", json::array({argument})}})["result"];
        EXPECT_EQ(other["root"], workspace_.root().string()) << argument;
    }
}

TEST(WorkspaceReportCommands, AWorkspaceWithoutDistribution) {
    TestWorkspace workspace("workspace-bare");
    TestClient client;
    client.initialize({{"capabilities", json::object()}, {"rootUri", workspace.root_uri()}});
    json report = client.request("workspace/executeCommand", {{"command", "vesk.packageReport"}})["result"];
    // Without a distribution file, the root is null and the dependency and diagnostic lists are
    // empty.
    EXPECT_TRUE(report["root"].is_null());
    EXPECT_EQ(report["dependencies"], json::array());
    EXPECT_EQ(report["diagnostics"], json::array());
    // The graph still has both members, each an empty array.
    EXPECT_EQ(client.request("workspace/executeCommand", {{"command", "vesk.dependencyGraph"}})["result"],
              json({{"edges", json::array()}, {"nodes", json::array()}}));
}

}  // namespace
}  // namespace vesk::lsp
