// Toolchain programs that hang, flood or are cancelled, through an in-process server with
// misbehaving stand-ins on PATH: each request gets its answer within the limit (or at once on
// cancellation), later messages are served in order, and no process of a stand-in remains.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"
#include "testing/stand_in_processes.hpp"
#include "toolchain/process.hpp"

namespace vesk::lsp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestClient;
using testing::TestWorkspace;
using vesk::testing::make_misbehave;
using vesk::testing::remaining_stand_in_processes;
using vesk::testing::stand_in_pids;
using vesk::testing::stop_misbehaving;
using Clock = std::chrono::steady_clock;

// How long a test waits for a program to start before it goes on (and fails on what follows).
constexpr auto start_wait = 30s;

// Builds an LSP range from a start and an end position, each given as line then character; for
// example range_json(0, 0, 1, 0) covers the whole first line including its newline.
json range_json(int l1, int c1, int l2, int c2) {
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

class ToolLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        workspace_.install_stand_ins({"record.bash", "vesk-tidy.pl", "vesk", "veskprove", "pod_parse"});
        // Gives the completionItem/resolve cases a module named Greeter that has a documentation
        // block to render.
        workspace_.write("modules/Greeter.vkm", "module Greeter;\n\n=head1 NAME\n\nGreeter\n\n=cut\n");
    }

    // The settings go under initializationOptions.vesk, one of the two places
    // settings_from_initialize reads. client.initialize also sends the initialized notification.
    void initialize(TestClient& client, json settings) {
        client.initialize({{"capabilities", json::object()},
                           {"rootUri", workspace_.root_uri()},
                           {"initializationOptions", {{"vesk", std::move(settings)}}}});
    }

    // Opens the document at version 1, so every later change must use a higher version.
    void open(TestClient& client, const std::string& uri, const std::string& text) {
        client.notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});
    }

    // A content change without a range replaces the whole text of the document.
    void change(TestClient& client, const std::string& uri, int version, const std::string& text) {
        client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                                 {"contentChanges", {{{"text", text}}}}});
    }

    fs::path tool(const char* name) const { return workspace_.bin() / name; }

    std::size_t runs_of(const char* name) const {
        std::ifstream in(tool(name).string() + ".runs");
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

    // Whether a request served now is answered: the server is not stuck behind a program.
    void expect_served(TestClient& client, const std::string& uri, const std::string& context) {
        json hover = client.request("textDocument/hover", {{"textDocument", {{"uri", uri}}},
                                                                 {"position", {{"line", 0}, {"character", 1}}}});
        // Only the key is checked, so a null result also passes; an error response has no "result"
        // key.
        EXPECT_TRUE(hover.contains("result")) << context << ": " << hover.dump();
    }

    // Reads a copy of the inbox, so the log messages stay there for later checks.
    static std::vector<json> log_lines(TestClient& client) {
        std::vector<json> lines;
        for (const json& message : client.inbox()) {
            if (message.value("method", "") == "window/logMessage") lines.push_back(message["params"]["message"]);
        }
        return lines;
    }

    TestWorkspace workspace_{"tool-limits"};
};

TEST_F(ToolLimitsTest, FormatterPastItsLimitFailsAndTheServerGoesOn) {
    TestClient client;
    // The one-second limit keeps each hanging case short; runtimeParserDiagnostics is switched off
    // for the run.
    initialize(client, {{"formatterTimeout", 1}, {"runtimeParserDiagnostics", false}});
    const std::string uri = workspace_.uri("scripts/a.vks");
    // The two trailing spaces give the formatter an edit to make; after formatting, the text is
    // "say 1;\n".
    open(client, uri, "say 1;  \n");
    struct Case {
        std::string how;
        std::string message;  // empty: the formatting succeeds
    };
    // The first three cases expect JSON-RPC internal error -32603 with the given message. The
    // "grandchild" case expects a normal result, but the check for leftover processes still
    // applies to it.
    const std::vector<Case> cases = {
        {"sleep", "`vesk-tidy.pl` did not finish within 1 s"},
        {"ignore-term", "`vesk-tidy.pl` did not finish within 1 s"},
        {"flood", "`vesk-tidy.pl` wrote more than 16 MiB to standard output"},
        {"grandchild", ""},
    };
    const json params = {{"textDocument", {{"uri", uri}}}, {"options", {{"tabSize", 4}, {"insertSpaces", true}}}};
    // One edit that replaces the range from (0,0) to (1,0), the first line and its newline, with
    // the trimmed line.
    const json formatted = json::array({{{"range", range_json(0, 0, 1, 0)}, {"newText", "say 1;\n"}}});
    for (const Case& c : cases) {
        fs::remove(tool("vesk-tidy.pl").string() + ".pids");
        make_misbehave(tool("vesk-tidy.pl"), c.how);
        json answer = client.request("textDocument/formatting", params);
        if (c.message.empty()) {
            EXPECT_EQ(answer["result"], formatted) << c.how << ": " << answer.dump();
        } else {
            EXPECT_EQ(answer["error"], (json{{"code", -32603}, {"message", c.message}})) << c.how;
        }
        // Restores normal behaviour before the follow-up request, which must then succeed.
        stop_misbehaving(tool("vesk-tidy.pl"));
        EXPECT_EQ(remaining_stand_in_processes(tool("vesk-tidy.pl")), std::vector<pid_t>{}) << c.how;
        expect_served(client, uri, c.how);
        // The same request on the unchanged text is answered normally. A failed formatting run is
        // not reused by the next formatting request.
        EXPECT_EQ(client.request("textDocument/formatting", params)["result"], formatted) << c.how;
    }
}

// A request waiting on a program is answered -32800 as soon as it is cancelled; a change sent
// while it waited is applied, in order, before the next request.
TEST_F(ToolLimitsTest, CancellationEndsTheProgramAndAnswersRequestCancelled) {
    TestClient client;
    // Every limit is 30 s, so the -32800 below can only come from the cancellation and not from a
    // timeout.
    initialize(client, {{"formatterTimeout", 30}, {"commandTimeout", 30}, {"documentationTimeout", 30},
                        {"runtimeParserDiagnostics", false}});
    const std::string uri = workspace_.uri("scripts/b.vks");
    open(client, uri, "say 1;\n");
    const json options = {{"tabSize", 4}, {"insertSpaces", true}};
    struct Case {
        const char* program;
        std::string method;
        json params;
    };
    // Each case pairs a request with the program it makes the server wait on. All formatter-backed
    // entry points are covered, as well as the test runner and documentation rendering.
    const std::vector<Case> cases = {
        {"vesk-tidy.pl", "textDocument/formatting", {{"textDocument", {{"uri", uri}}}, {"options", options}}},
        {"vesk-tidy.pl", "textDocument/rangeFormatting",
         {{"textDocument", {{"uri", uri}}}, {"range", range_json(0, 0, 0, 1)}, {"options", options}}},
        {"vesk-tidy.pl", "workspace/executeCommand", {{"command", "vesk.formatDocument"}, {"arguments", {uri}}}},
        {"vesk-tidy.pl", "textDocument/codeAction",
         {{"textDocument", {{"uri", uri}}}, {"range", range_json(0, 0, 0, 0)}, {"context", {{"diagnostics", json::array()}}}}},
        {"veskprove", "workspace/executeCommand", {{"command", "vesk.testFile"}, {"arguments", {uri}}}},
        {"pod_parse", "completionItem/resolve", {{"label", "Greeter"}, {"kind", 9}}},
    };
    // Matches the version 1 sent by open; each case raises it by one.
    int version = 1;
    for (const Case& c : cases) {
        const std::string name = c.method + " " + c.params.dump();
        fs::remove(tool(c.program).string() + ".pids");
        make_misbehave(tool(c.program), "sleep");
        const auto started = Clock::now();
        const json id = client.start_request(c.method, c.params);
        // The program has started (the stand-in and its sleeper) before the cancellation comes.
        while (stand_in_pids(tool(c.program)).size() < 2 && Clock::now() - started < start_wait) {
            std::this_thread::sleep_for(5ms);
        }
        // The first case sends version 2 with the text "say 2;  \n". Its trailing spaces give the
        // formatting at 163 something to trim.
        const std::string text = "say " + std::to_string(++version) + ";  \n";
        // The change is sent while the request is still waiting on the program, and the
        // cancellation comes after it.
        change(client, uri, version, text);
        client.notify("$/cancelRequest", {{"id", id}});
        json answer = client.response(id, c.method);
        // -32800 is the LSP RequestCancelled code.
        EXPECT_EQ(answer["error"]["code"], -32800) << name << ": " << answer.dump();
        EXPECT_FALSE(answer.contains("result")) << name;
        // Restores normal behaviour so that the formatting below runs the formatter normally.
        stop_misbehaving(tool(c.program));
        EXPECT_EQ(remaining_stand_in_processes(tool(c.program)), std::vector<pid_t>{}) << name;
        json formatted = client.request("textDocument/formatting", {{"textDocument", {{"uri", uri}}}, {"options", options}});
        // In the first case the expected text is "say 2;\n". This shows that the change sent
        // during the wait was applied before this request.
        EXPECT_EQ(formatted["result"][0]["newText"], "say " + std::to_string(version) + ";\n") << name;
    }
    // Once the cancelled resolve is over, the rendering is not remembered as missing.
    json resolved = client.request("completionItem/resolve", {{"label", "Greeter"}, {"kind", 9}});
    EXPECT_TRUE(resolved["result"].contains("documentation")) << resolved.dump();
}

TEST_F(ToolLimitsTest, RuntimeParserPastItsLimitLeavesOutItsGroupWithALogLine) {
    TestClient client;
    // Uses the snake-case key; settings_test shows that both spellings are read.
    initialize(client, {{"runtime_parser_timeout", 1}});
    // Waits until the handshake is handled before `vesk` is made to hang, so only the runs that
    // follow meet the hanging program.
    client.sync();
    make_misbehave(tool("vesk"), "sleep");
    const std::string uri = workspace_.uri("scripts/c.vks");
    const std::string text = "say 1;\n#!lint parse error at -e:1:1: boom\n";
    open(client, uri, text);
    // The first publication for the opened text must not contain any vesk-parser diagnostic.
    json published = client.next_published();
    for (const json& diagnostic : published["diagnostics"]) EXPECT_NE(diagnostic.value("source", ""), "vesk-parser") << diagnostic;
    // Exactly one log line, naming the document and the time limit.
    EXPECT_EQ(log_lines(client), std::vector<json>{"Runtime parser diagnostics left out for " + uri +
                                                   ": `vesk` did not finish within 1 s"});
    EXPECT_EQ(remaining_stand_in_processes(tool("vesk")), std::vector<pid_t>{});

    // The next keystroke publishes the group again once the runtime answers.
    stop_misbehaving(tool("vesk"));
    // Sends the same text again as version 2; the parser runs again on a change even when the text
    // is identical.
    change(client, uri, 2, text);
    json again = client.next_published();
    // Asserted so that .back() below is never called on an empty array.
    ASSERT_FALSE(again["diagnostics"].empty());
    EXPECT_EQ(again["diagnostics"].back()["source"], "vesk-parser");
}

TEST_F(ToolLimitsTest, TextTooLargeForTheRuntimeParserIsLoggedOncePerDocument) {
    TestClient client;
    // An empty settings object keeps the defaults, in which runtime parser diagnostics are on.
    initialize(client, json::object());
    client.sync();
    // Takes the run count after initialization, so any runs caused by the handshake are not
    // counted.
    const std::size_t runs_before = runs_of("vesk");
    const std::string uri = workspace_.uri("scripts/large.vks");
    // The "// " prefix adds 3 bytes, so the text is 3 bytes over max_argument_bytes().
    const std::string large = "// " + std::string(toolchain::max_argument_bytes(), 'x');
    open(client, uri, large);
    // The open and the change each give the parser a chance to run. One log line in total shows
    // the message is logged once per document.
    change(client, uri, 2, large + "\n");
    client.sync();
    EXPECT_EQ(log_lines(client),
              std::vector<json>{"Runtime parser diagnostics left out for " + uri +
                                ": the text is too large to pass to `vesk` as one argument (at most " +
                                std::to_string(toolchain::max_argument_bytes()) + " bytes)"});
    // The too-large text is refused before `vesk` is started at all.
    EXPECT_EQ(runs_of("vesk"), runs_before);
}

TEST_F(ToolLimitsTest, CodeActionsRememberTheFormatterOutcomeForTheText) {
    TestClient client;
    initialize(client, {{"formatterTimeout", 1}, {"runtimeParserDiagnostics", false}});
    const std::string uri = workspace_.uri("scripts/d.vks");
    open(client, uri, "say 1;  \nsay 2;\n");
    // Requests code actions for an empty range at the start of the given line, passes `only` as
    // context.only when it is given, and returns the titles of the actions.
    const auto code_actions = [&](int line, json only = nullptr) {
        json context = {{"diagnostics", json::array()}};
        if (!only.is_null()) context["only"] = std::move(only);
        json answer = client.request("textDocument/codeAction", {{"textDocument", {{"uri", uri}}},
                                                                       {"range", range_json(line, 0, line, 0)},
                                                                       {"context", std::move(context)}});
        std::vector<std::string> titles;
        for (const json& action : answer["result"]) titles.push_back(action["title"]);
        return titles;
    };
    const std::vector<std::string> with_formatter = {"Run Vesk formatter"};

    EXPECT_EQ(code_actions(0, {"quickfix"}), std::vector<std::string>{});
    // A request limited to quickfix actions does not run the formatter.
    EXPECT_EQ(runs_of("vesk-tidy.pl"), 0u) << "not asked for source actions";
    EXPECT_EQ(code_actions(0, {"source"}), with_formatter);
    EXPECT_EQ(code_actions(1), with_formatter);
    EXPECT_EQ(code_actions(0), with_formatter);
    // Three requests over two lines ran the formatter only once.
    EXPECT_EQ(runs_of("vesk-tidy.pl"), 1u) << "cursor moves reuse the outcome";

    change(client, uri, 2, "say 3;  \n");
    EXPECT_EQ(code_actions(0), with_formatter);
    EXPECT_EQ(runs_of("vesk-tidy.pl"), 2u) << "a change forgets it";

    // A formatter past its limit is remembered too: the cursor moves do not wait on it again.
    make_misbehave(tool("vesk-tidy.pl"), "sleep");
    // The settings are the same as before, yet the count at 243 shows that the remembered outcome
    // is dropped.
    client.notify("workspace/didChangeConfiguration",
                  {{"settings", {{"vesk", {{"formatterTimeout", 1}, {"runtimeParserDiagnostics", false}}}}}});
    // The formatter hangs past its one-second limit, so no formatter action is offered.
    EXPECT_EQ(code_actions(0), std::vector<std::string>{});
    EXPECT_EQ(runs_of("vesk-tidy.pl"), 3u) << "a configuration change forgets it";
    EXPECT_EQ(code_actions(1), std::vector<std::string>{});
    EXPECT_EQ(runs_of("vesk-tidy.pl"), 3u) << "the formatter was not run (and waited for) again";
    stop_misbehaving(tool("vesk-tidy.pl"));
    EXPECT_EQ(remaining_stand_in_processes(tool("vesk-tidy.pl")), std::vector<pid_t>{});
}

}  // namespace
}  // namespace vesk::lsp
