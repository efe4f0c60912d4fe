// "workspace/executeCommand" through an in-process server with the recording toolchain
// stand-ins on PATH: every row of the command table, the arguments and environment the
// programs get, the tool result object and its log line, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

namespace fs = std::filesystem;
using testing::TestClient;
using testing::TestWorkspace;

// Splits at each NUL byte: "a\0b\0" gives {"a", "b"}, since a trailing NUL adds no empty entry;
// "a\0\0b" gives {"a", "", "b"}, and empty input gives no entries.
std::vector<std::string> split_nul(const std::string& bytes) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\0', at);
        parts.push_back(bytes.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

// Reads the file as raw bytes; a file that is missing reads as an empty string, which split_nul
// turns into an empty list.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every "window/logMessage" text in the inbox, in order.
std::vector<std::string> log_lines(const std::vector<json>& inbox) {
    // Each log message must also have type 4, the protocol's log level, or the test fails at this
    // point.
    std::vector<std::string> lines;
    for (const auto& message : inbox) {
        if (message.value("method", "") == "window/logMessage") {
            EXPECT_EQ(message["params"]["type"], 4);
            lines.push_back(message["params"]["message"]);
        }
    }
    return lines;
}

// The fixture puts every program the commands look for into bin and writes a manifest, a test
// script and a documented module; the variable set in SetUp lets the tests check that it never
// reaches the child programs, and TearDown removes it.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        workspace_.install_stand_ins({"record.bash", "vesk", "vesk-tidy.pl", "pod_parse", "veskdoc.pl", "veskprove", "veskbox"});
        workspace_.write("vesk-distribution.json", R"({"name": "Demo", "version": "1", "author": "a", "license": "l"})");
        workspace_.write("tests/basic.vks", "say 1;\n");
        workspace_.write("lib/Doc.vkm", "=head1 Doc\n\nText.\n\n=cut\n");
        ::setenv("VESK_NOT_FOR_CHILDREN", "1", 1);
    }
    void TearDown() override { ::unsetenv("VESK_NOT_FOR_CHILDREN"); }

    // With with_root false, rootUri is left out entirely, so the server falls back to its own
    // default root.
    void initialize(TestClient& client, bool trusted = true, bool with_root = true) {
        json params = {{"capabilities", json::object()}};
        if (with_root) params["rootUri"] = workspace_.root_uri();
        if (!trusted) params["capabilities"] = {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}};
        client.initialize(std::move(params));
    }

    // Null arguments leave the "arguments" key out of the request, which differs from sending an
    // empty array; the refusal cases test both.
    static json execute(TestClient& client, const std::string& command, json arguments = nullptr) {
        json params = {{"command", command}};
        if (!arguments.is_null()) params["arguments"] = std::move(arguments);
        return client.request("workspace/executeCommand", std::move(params));
    }

    fs::path program(const std::string& name) const { return workspace_.bin() / name; }
    // A program counts as run when its .args file exists beside it in bin.
    bool ran(const std::string& name) const { return fs::exists(program(name).string() + ".args"); }
    std::vector<std::string> arguments_of(const std::string& name) const {
        return split_nul(read_file(program(name).string() + ".args"));
    }
    std::vector<std::string> environment_of(const std::string& name) const {
        return split_nul(read_file(program(name).string() + ".env"));
    }
    // Deletes every .args and .env record, so ran() and arguments_of() reflect only the next
    // request.
    void forget_runs() const {
        for (const auto& entry : fs::directory_iterator(workspace_.bin())) {
            if (entry.path().extension() == ".args" || entry.path().extension() == ".env") fs::remove(entry.path());
        }
    }

    TestWorkspace workspace_{"commands"};
};

TEST_F(CommandsTest, ToolCommandsRunTheirProgramAndAnswerTheToolResult) {
    const std::string root = workspace_.root().string();
    struct Case {
        std::string command;
        json arguments;
        std::string program;
        std::vector<std::string> expected_arguments;
        bool pager = false;
    };
    // File URIs become absolute paths and plain paths pass through as given; a path starting with
    // "-" gets a "./" prefix; a manifest URI, an empty list or a non-string argument falls back to
    // the workspace root; renderDocs asks pod_parse for markdown.
    const std::vector<Case> cases = {
        {"vesk.testFile", {workspace_.uri("tests/basic.vks")}, "veskprove", {root + "/tests/basic.vks"}},
        {"vesk.testFile", {"a.vks"}, "veskprove", {"a.vks"}},
        // An argument is a path, never an option of the tool.
        {"vesk.testFile", {"--exec=x.vks"}, "veskprove", {"./--exec=x.vks"}},
        {"vesk.testWorkspace", {workspace_.uri("vesk-distribution.json")}, "veskprove", {root}},
        {"vesk.testWorkspace", json::array(), "veskprove", {root}},
        {"vesk.testWorkspace", {"sub/dir"}, "veskprove", {"sub/dir"}},
        {"vesk.testWorkspace", {"vesk-distribution.json"}, "veskprove", {"vesk-distribution.json"}},
        {"vesk.verifyPackage", {workspace_.uri("vesk-distribution.json")}, "veskbox", {"verify", root}},
        {"vesk.verifyPackage", {42}, "veskbox", {"verify", root}},
        {"vesk.renderDocs", {workspace_.uri("lib/Doc.vkm")}, "pod_parse", {"-f", "markdown", root + "/lib/Doc.vkm"}},
    };
    TestClient client;
    initialize(client);
    for (const auto& test : cases) {
        // Labels each failure with the command and its JSON arguments.
        const std::string name = test.command + " " + test.arguments.dump();
        forget_runs();
        // Counts the earlier log lines, so the check below can require exactly one new line for
        // each run.
        const std::size_t logged_before = log_lines(client.inbox()).size();
        json answer = execute(client, test.command, test.arguments);
        ASSERT_TRUE(answer.contains("result")) << name << " " << answer.dump();
        const json& result = answer["result"];
        ASSERT_TRUE(ran(test.program)) << name;
        EXPECT_EQ(arguments_of(test.program), test.expected_arguments) << name;

        // The expected command line is the program's full path in bin followed by the expected
        // arguments.
        std::vector<std::string> command = {program(test.program).string()};
        command.insert(command.end(), test.expected_arguments.begin(), test.expected_arguments.end());
        EXPECT_EQ(result["command"], json(command)) << name;
        // Exactly five keys: command, status, success, stdout and stderr.
        EXPECT_EQ(result.size(), 5u) << name;
        EXPECT_EQ(result["success"], true) << name;
        EXPECT_EQ(result["status"], "exit status: 0") << name;
        EXPECT_TRUE(result["stdout"].is_string() && result["stderr"].is_string()) << name;

        const auto lines = log_lines(client.inbox());
        ASSERT_EQ(lines.size(), logged_before + 1) << name;
        // The log line joins the JSON command line and the status text after fixed prefixes.
        EXPECT_EQ(lines.back(), "Vesk command: " + json(command).dump() + "; status: " + result["status"].get<std::string>());

        // The minimal environment: what the server had of the fixed list, nothing else.
        for (const std::string& variable : environment_of(test.program)) {
            // The variable that SetUp set in the server process must not reach the child.
            EXPECT_FALSE(variable.starts_with("VESK_NOT_FOR_CHILDREN=")) << name;
            // No case sets pager, so PAGER must be absent from every one of these runs.
            EXPECT_EQ(variable.starts_with("PAGER="), test.pager) << name;
        }
    }
}

// A file name that is not UTF-8 (a percent-encoded byte of the URI) runs as it is; the command line
// the log shows has the byte as U+FFFD.
TEST_F(CommandsTest, CommandLinesThatAreNotUtf8AreLoggedWithReplacementCharacters) {
    TestClient client;
    initialize(client);
    // %FF in the URI decodes to the raw byte 0xFF in the file name.
    json answer = execute(client, "vesk.testFile", {workspace_.uri("tests/b%FFd.vks")});
    ASSERT_TRUE(answer.contains("result"));
    // The argument keeps the raw byte unchanged; only the log text replaces it.
    EXPECT_EQ(arguments_of("veskprove"), (std::vector<std::string>{workspace_.root().string() + "/tests/b\xFF" "d.vks"}));
    const auto lines = log_lines(client.inbox());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("/tests/b\xEF\xBF\xBD" "d.vks"), std::string::npos) << ::testing::PrintToString(lines.back());
}

TEST_F(CommandsTest, ResultObjectOfASucceedingAndAFailingRun) {
    TestClient client;
    initialize(client);
    const std::string passing = workspace_.root().string() + "/tests/basic.vks";
    // An absolute path is passed through as given, and the program's output comes back in stdout
    // with the path in it.
    EXPECT_EQ(execute(client, "vesk.testFile", {passing})["result"],
              json({{"command", {program("veskprove").string(), passing}},
                    {"status", "exit status: 0"},
                    {"success", true},
                    {"stdout", "1..1\nok 1 - " + passing + "\n"},
                    {"stderr", ""}}));
    // A failing test run is still a normal answer.
    json failed = execute(client, "vesk.testFile", {"tests/failing.vks"})["result"];
    // A failing run still answers "result", not "error", with success false and exit status 1.
    EXPECT_EQ(failed["success"], false);
    EXPECT_EQ(failed["status"], "exit status: 1");
    EXPECT_EQ(failed["stderr"], "# Looks like you failed 1 test of 1.\n");
    // The log shows the relative path exactly as it was sent.
    EXPECT_EQ(log_lines(client.inbox()).back(),
              "Vesk command: [\"" + program("veskprove").string() + "\",\"tests/failing.vks\"]; status: exit status: 1");
}

TEST_F(CommandsTest, WithoutAnArgumentTheDistributionCommandsUseTheFirstWorkspaceRoot) {
    // A client without roots gets the current directory as its root.
    TestClient client;
    // Initialized with no rootUri, so no workspace root is known to the server.
    initialize(client, true, false);
    const std::string current = fs::current_path().string();
    EXPECT_TRUE(execute(client, "vesk.testWorkspace").contains("result"));
    // The root then is the test process's current directory.
    EXPECT_EQ(arguments_of("veskprove"), std::vector<std::string>{current});
    EXPECT_TRUE(execute(client, "vesk.verifyPackage").contains("result"));
    EXPECT_EQ(arguments_of("veskbox"), (std::vector<std::string>{"verify", current}));
}

TEST_F(CommandsTest, ArgumentsThatNameNoLocalPathRunNothing) {
    struct Case {
        std::string command;
        json arguments;
        std::string message;
    };
    const std::string required = " requires a file URI or path argument";
    const std::string other_host = "file://build-server/w/tests/a.vks";
    // Refused cases: missing, empty or non-string arguments, a file URI with a host, and a string
    // with an embedded NUL (the length 7 keeps it); the distribution commands, which can run
    // without an argument, get a message that asks for a local file.
    const std::vector<Case> cases = {
        {"vesk.testFile", nullptr, "vesk.testFile" + required},
        {"vesk.testFile", json::array(), "vesk.testFile" + required},
        {"vesk.testFile", {7}, "vesk.testFile" + required},
        {"vesk.testFile", {other_host}, "vesk.testFile" + required},
        {"vesk.testFile", {std::string("a\0b.vks", 7)}, "vesk.testFile" + required},
        {"vesk.renderDocs", nullptr, "vesk.renderDocs" + required},
        {"vesk.renderDocs", {other_host}, "vesk.renderDocs" + required},
        {"vesk.testWorkspace", {other_host}, "vesk.testWorkspace" + required + " that names a local file"},
        {"vesk.verifyPackage", {"file:///w/%00/x"}, "vesk.verifyPackage" + required + " that names a local file"},
    };
    TestClient client;
    initialize(client);
    for (const auto& test : cases) {
        json answer = execute(client, test.command, test.arguments);
        // -32602 is the JSON-RPC invalid-params code; the message names the command.
        EXPECT_EQ(answer["error"], json({{"code", -32602}, {"message", test.message}})) << test.command << " " << test.arguments;
    }
    // None of the programs ran, and nothing was logged for any refusal.
    for (const char* name : {"veskprove", "veskbox", "pod_parse", "veskdoc.pl"}) EXPECT_FALSE(ran(name)) << name;
    EXPECT_TRUE(log_lines(client.inbox()).empty());
}

TEST_F(CommandsTest, MissingProgramsAnswerTheToolchainError) {
    // Only the four tool programs are removed; vesk and the formatter stay in bin.
    for (const char* name : {"veskprove", "veskbox", "pod_parse", "veskdoc.pl"}) fs::remove(program(name));
    TestClient client;
    initialize(client);
    const std::string test_file = workspace_.uri("tests/basic.vks");
    struct Case {
        std::string command;
        std::string message;
    };
    for (const Case& test : std::vector<Case>{{"vesk.testFile", "veskprove was not found"},
                                              {"vesk.testWorkspace", "veskprove was not found"},
                                              {"vesk.verifyPackage", "veskbox was not found"},
                                              {"vesk.renderDocs", "neither pod_parse nor veskdoc.pl was found"}}) {
        // -32603 is the JSON-RPC internal-error code; renderDocs names both programs, since it
        // tries pod_parse and then veskdoc.pl.
        EXPECT_EQ(execute(client, test.command, {test_file})["error"], json({{"code", -32603}, {"message", test.message}}))
            << test.command;
    }
    // A missing program writes no log line, because nothing ran.
    EXPECT_TRUE(log_lines(client.inbox()).empty());
}

TEST_F(CommandsTest, RenderDocsFallsBackToVeskdocWithPager) {
    fs::remove(program("pod_parse"));
    TestClient client;
    initialize(client);
    // With pod_parse gone, veskdoc.pl gets only the path, without the markdown options.
    json result = execute(client, "vesk.renderDocs", {"lib/Doc.vkm"})["result"];
    EXPECT_EQ(result["command"], json({program("veskdoc.pl").string(), "lib/Doc.vkm"}));
    const auto environment = environment_of("veskdoc.pl");
    // This fallback adds PAGER=cat to the child's environment.
    EXPECT_NE(std::find(environment.begin(), environment.end(), "PAGER=cat"), environment.end());
}

TEST_F(CommandsTest, FormatDocumentAnswersTheChangesOfTheWholeDocument) {
    TestClient client;
    initialize(client);
    const std::string uri = workspace_.uri("scripts/a.vks");
    // The text has no final newline, so the whole-document range ends at 1,6, the end of "say 2;".
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", "say 1;  \nsay 2;"}}}});
    EXPECT_EQ(execute(client, "vesk.formatDocument", {uri})["result"],
              json({{"changes",
                     {{uri, {{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 6}}}}},
                              {"newText", "say 1;\nsay 2;"}}}}}}}));
    // An indexed document that is not open is formatted too.
    EXPECT_TRUE(execute(client, "vesk.formatDocument", {workspace_.uri("tests/basic.vks")}).contains("result"));

    struct Case {
        json arguments;
        std::string message;
    };
    // Null, non-string and non-URI arguments share one message; a well-formed URI of an unknown
    // document gets its own message.
    const std::vector<Case> cases = {
        {nullptr, "vesk.formatDocument requires a document URI argument"},
        {{1}, "vesk.formatDocument requires a document URI argument"},
        {{"not a uri"}, "vesk.formatDocument requires a document URI argument"},
        {{workspace_.uri("scripts/none.vks")}, "vesk.formatDocument requires an open document"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(execute(client, "vesk.formatDocument", test.arguments)["error"],
                  json({{"code", -32602}, {"message", test.message}}))
            << test.arguments;
    }
    // With the formatter removed, the error carries its full path and the operating system's
    // message.
    fs::remove(program("vesk-tidy.pl"));
    EXPECT_EQ(execute(client, "vesk.formatDocument", {uri})["error"],
              json({{"code", -32603}, {"message", "could not run formatter `" + program("vesk-tidy.pl").string() +
                                                      "`: No such file or directory"}}));
}

TEST_F(CommandsTest, DoctorReplAndIndexDocs) {
    TestClient client;
    initialize(client);
    json doctor = execute(client, "vesk.doctor")["result"];
    ASSERT_EQ(doctor.size(), 10u) << doctor.dump();
    EXPECT_EQ(doctor[0], "vesk: " + program("vesk").string());
    EXPECT_EQ(doctor[2], "vesk-tidy.pl: " + program("vesk-tidy.pl").string());
    EXPECT_EQ(execute(client, "vesk.replInstructions")["result"],
              json({{"available", true},
                    {"command", {program("vesk").string(), "-R"}},
                    {"message", "Run this command in a terminal to start the VeskScript REPL."}}));
    EXPECT_TRUE(execute(client, "vesk.indexDocs")["result"].is_object()) << "answered by the documentation index";

    // After vesk is removed, a fresh client is initialized; the REPL command falls back to the
    // bare name "vesk" with available false, and doctor reports it as not found.
    fs::remove(program("vesk"));
    TestClient without_runtime;
    initialize(without_runtime);
    EXPECT_EQ(execute(without_runtime, "vesk.replInstructions")["result"]["command"], json({"vesk", "-R"}));
    EXPECT_EQ(execute(without_runtime, "vesk.replInstructions")["result"]["available"], false);
    EXPECT_EQ(execute(without_runtime, "vesk.doctor")["result"][0], "vesk: not found");
}

// (The refusals of the tool-running commands are in the binding table's test.)
TEST_F(CommandsTest, UntrustedWorkspacesStillAnswerTheCommandsThatRunNothing) {
    TestClient client;
    initialize(client, false);
    // An untrusted workspace still answers the commands that run no program.
    EXPECT_EQ(execute(client, "vesk.doctor")["result"].size(), 10u);
    EXPECT_EQ(execute(client, "vesk.replInstructions")["result"]["available"], true);
    EXPECT_TRUE(execute(client, "vesk.packageReport")["result"].is_object());
    EXPECT_TRUE(execute(client, "vesk.dependencyGraph")["result"].is_object());
    // Command names are matched case-sensitively: "vesk.Doctor" is refused as unsupported with the
    // invalid-params code.
    EXPECT_EQ(execute(client, "vesk.Doctor")["error"], json({{"code", -32602}, {"message", "unsupported command `vesk.Doctor`"}}));
    // Nothing ran, so nothing was logged.
    EXPECT_TRUE(log_lines(client.inbox()).empty());
}

}  // namespace
}  // namespace vesk::lsp
