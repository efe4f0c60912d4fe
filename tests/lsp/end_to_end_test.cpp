// The real binary over pipes: command line, exit statuses, which stream gets what, and a
// protocol transcript.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <unistd.h>

#include "lsp/binary_run.hpp"
#include "testing/temporary_directory.hpp"

namespace {

using json = nlohmann::json;
using vesk::lsp::testing::ProcessRun;
using vesk::lsp::testing::run;
using vesk::lsp::testing::ServerProcess;

// The length counts the bytes of the dumped body, as the std::string size does.
std::string frame(const json& body) {
    std::string text = body.dump();
    return "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
}

// Each header is expected to be the single "Content-Length: " line that frame and the server
// write, and that prefix is 16 characters. For "Content-Length: 2\r\n\r\n{}", header_end is 17,
// the digits at 16 read 2, the body starts at 21 and the next message at 23. Reading stops when no
// header end remains.
std::vector<json> unframe(const std::string& stream) {
    std::vector<json> messages;
    std::size_t at = 0;
    while (at < stream.size()) {
        auto header_end = stream.find("\r\n\r\n", at);
        if (header_end == std::string::npos) break;
        auto length = std::stoul(stream.substr(at + 16, header_end - at - 16));
        messages.push_back(json::parse(stream.substr(header_end + 4, length)));
        at = header_end + 4 + length;
    }
    return messages;
}

// Each case gives the arguments, the exit status, whether standard output and standard error are
// empty, a piece expected in the output, and the exact error text when one is given.
TEST(CommandLine, StatusesAndStreams) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool out_empty, err_empty;
        std::string out_has, err_has;
    };
    // Usage errors exit with 2 and write only to standard error. With no arguments the run exits
    // with 0 but still writes its hint to standard error.
    const std::vector<Case> cases = {
        {{}, 0, true, false, "", "Use --stdio to start the language server, or run `vesk-lsp doctor`.\n"},
        {{"--version"}, 0, false, true, "vesk-lsp 0.7.0\n", ""},
        {{"-V"}, 0, false, true, "vesk-lsp 0.7.0\n", ""},
        {{"--help"}, 0, false, true, "VeskScript language server", ""},
        {{"help"}, 0, false, true, "VeskScript language server", ""},
        {{"doctor", "extra"}, 2, true, false, "", ""},
        // A subcommand name after `doctor` is an extra argument too, not a second subcommand.
        {{"doctor", "doctor"}, 2, true, false, "", ""},
        {{"doctor", "help"}, 2, true, false, "", ""},
        {{"help", "doctor"}, 0, false, true, "Usage: vesk-lsp doctor", ""},
        {{"help", "extra"}, 2, true, false, "", ""},
        {{"--stdio=yes"}, 2, true, false, "", ""},
        {{"--bogus"}, 2, true, false, "", ""},
        {{"doctor"}, 0, false, true, "vesk: not found", ""},
        {{"--stdio", "doctor"}, 0, false, true, "vesk: not found", ""},  // the subcommand wins
    };
    for (const auto& test : cases) {
        std::string shown;
        for (const auto& arg : test.args) shown += arg + " ";
        // Every run gets empty input and the default search path, which holds no programs, so
        // doctor reports vesk as not found.
        ProcessRun result = run(test.args, "");
        EXPECT_EQ(result.status, test.status) << shown << result.err;
        EXPECT_EQ(result.out.empty(), test.out_empty) << shown << result.out;
        EXPECT_EQ(result.err.empty(), test.err_empty) << shown << result.err;
        if (!test.out_has.empty()) {
            EXPECT_NE(result.out.find(test.out_has), std::string::npos) << shown << result.out;
        }
        if (!test.err_has.empty()) {
            // Unlike the output, which only has to contain its piece, the error text must match
            // exactly.
            EXPECT_EQ(result.err, test.err_has) << shown;
        }
    }
}

// Doctor must write exactly ten lines to standard output and nothing to standard error.
TEST(CommandLine, DoctorPrintsTenLines) {
    ProcessRun result = run({"doctor"}, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // One line per label, in order; with an empty program search path no program is found.
    const std::vector<std::string> labels = {"vesk", "vesk version", "vesk-tidy.pl", "pod_parse", "veskdoc.pl",
                                             "veskprove", "veskbox", "module search paths", "VESK_STDLIB",
                                             "installed modules"};
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < result.out.size();) {
        const std::size_t end = result.out.find('\n', at);
        // A last line without a line feed fails here rather than being counted.
        ASSERT_NE(end, std::string::npos) << "every line ends with a line feed: " << result.out;
        lines.push_back(result.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), labels.size()) << result.out;
    // Each line must start with its own label followed by ": ", so the order is checked and "vesk"
    // cannot match the "vesk version" line.
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_TRUE(lines[i].starts_with(labels[i] + ": ")) << lines[i];
    // Beyond the search path, programs are looked for in /usr/local/bin and ~/.vesk/bin.
    bool installed = false;
    const char* home = std::getenv("HOME");
    // These are the six program labels; "vesk version" is the seventh of the first seven lines.
    for (const char* program : {"vesk", "vesk-tidy.pl", "pod_parse", "veskdoc.pl", "veskprove", "veskbox"}) {
        installed = installed || std::filesystem::exists(std::filesystem::path("/usr/local/bin") / program) ||
                    (home != nullptr && std::filesystem::exists(std::filesystem::path(home) / ".vesk/bin" / program));
    }
    // The "not found" lines are only asserted when none of the programs exists in either fixed
    // location on this machine.
    if (!installed) {
        // Indexes 0 to 6 cover the six programs and "vesk version".
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[i], labels[i] + ": not found");
    }
}

TEST(CommandLine, DoctorInARemovedDirectoryFails) {
    const vesk::test::TemporaryDirectory scratch("vesk-lsp-gone");
    const auto dir = scratch.make_directory("cwd");
    // The child enters the directory, which is removed before it starts working.
    // `ready` tells the test that the child is in the directory; `go` lets the child go on once
    // the directory is gone.
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        ::close(ready[0]);
        // If chdir fails the child exits with 126, which then fails the later check for status 1.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        char byte = 'r';
        [[maybe_unused]] auto written = ::write(ready[1], &byte, 1);
        ::close(ready[1]);
        // The read blocks until the test closes its end of `go`; end of file is enough, no byte is
        // sent.
        [[maybe_unused]] auto ignored = ::read(go[0], &byte, 1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        // Standard error goes to a file in the scratch directory, outside the removed one, so the
        // test can read it after the child ends.
        int err = ::open((scratch / "doctor.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::execl(VESK_LSP_BINARY, VESK_LSP_BINARY, "doctor", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(go[0]);
    ::close(ready[1]);
    char byte = 0;
    // If the child ends before writing, read returns 0 and the test stops here.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not enter the directory";
    ::close(ready[0]);
    // The directory is removed while it is still the child's working directory, and only
    // afterwards is the child released.
    std::filesystem::remove_all(dir);
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Doctor must exit with 1 and an error chain instead of printing its report.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream err_file(scratch / "doctor.err");
    std::string err((std::istreambuf_iterator<char>(err_file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(err.starts_with("Error: could not get current directory")) << err;
    EXPECT_NE(err.find("Caused by:"), std::string::npos) << err;
}

// A client that goes away without closing the server's input: the next answer cannot be
// written, and the run ends with an error instead of serving nobody.
TEST(Protocol, AClientThatStopsReadingEndsTheRun) {
    const vesk::test::TemporaryDirectory scratch("vesk-lsp-gone-client");
    ServerProcess server("/nonexistent-vesk-test-dir", scratch.path());
    server.send({{"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}});
    server.send({{"method", "initialized"}, {"params", json::object()}});
    // The test waits for the initialize answer, so the server is past the handshake before the
    // client stops reading.
    ASSERT_FALSE(server.response(1).is_null());
    // With the read end closed, the server's answer to the hover below cannot be written.
    server.close_output();
    server.send({{"id", 2}, {"method", "textDocument/hover"},
                 {"params", {{"textDocument", {{"uri", "file:///w/a.vks"}}}, {"position", {{"line", 0}, {"character", 0}}}}}});
    // A normal exit with status 1 is required: a death by signal would read "signal N" instead.
    EXPECT_EQ(server.wait_for_end(), "exit 1");
}

TEST(Protocol, HandshakeOpenShutdownExit) {
    std::string input = frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                               {"params", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}}}}) +
                        frame({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}}) +
                        frame({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                               {"params", {{"textDocument", {{"uri", "file:///w/a.vks"}, {"languageId", "vesk"}, {"version", 1}, {"text", "say 1\n"}}}}}}) +
                        frame({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
                        frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
    // Input stays open, so the run must end because of "exit", not because input ended.
    ProcessRun result = run({"--stdio"}, input, /*keep_input_open=*/true);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    auto messages = unframe(result.out);
    // Only three messages come back: the initialize answer, the diagnostics for the opened
    // document and the shutdown answer. The two notifications get no reply.
    ASSERT_EQ(messages.size(), 3u) << result.out;
    EXPECT_EQ(messages[0]["id"], 1);
    EXPECT_EQ(messages[0]["result"]["serverInfo"]["name"], "vesk-lsp");
    EXPECT_EQ(messages[1]["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(messages[1]["params"]["version"], 1);
    EXPECT_EQ(messages[2], json({{"jsonrpc", "2.0"}, {"id", 2}, {"result", nullptr}}));
}

// Input is closed right after "initialized", with no shutdown or exit, and the run still exits
// with 0 after the single initialize answer.
TEST(Protocol, EndOfInputEndsTheRunCleanly) {
    std::string input = frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}}) +
                        frame({{"jsonrpc", "2.0"}, {"method", "initialized"}});
    ProcessRun result = run({"--stdio"}, input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(unframe(result.out).size(), 1u);
}

TEST(Protocol, BrokenInputEndsTheRunWithAnErrorEvenWhileInputStaysOpen) {
    const std::string initialize =
        frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}}) +
        frame({{"jsonrpc", "2.0"}, {"method", "initialized"}});
    struct Case {
        std::string input;
        bool keep_open;
        std::string error;
    };
    // "{nope" is exactly the 5 bytes its header announces, so the body is complete and only the
    // JSON is bad. The third case announces 100 bytes but sends 5 and closes input, which reaches
    // end of input inside the body. The other cases keep input open, so the error alone must end
    // the run.
    const std::vector<Case> cases = {
        {initialize + "Content-Length: 5\r\n\r\n{nope", true, "Error: message body is not valid JSON"},
        {initialize + "Bogus header line\r\n\r\n", true, "Error: malformed message header"},
        {initialize + "Content-Length: 100\r\n\r\n{\"a\":", false, "Error: unexpected end of input inside a message body"},
        {initialize + frame({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"}, {"params", json::object()}}), true,
         "Error: could not decode the params of `textDocument/didOpen`"},
        {frame({{"jsonrpc", "2.0"}, {"method", "exit"}}), true, "Error: expected initialize request, got "},
        {frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", 5}}), true,
         "Error: client sent invalid initialize params"},
    };
    for (const auto& test : cases) {
        ProcessRun result = run({"--stdio"}, test.input, test.keep_open);
        EXPECT_EQ(result.status, 1) << test.error;
        // Only the start is compared, because the message may go on; the "got " case, for one,
        // continues after the prefix.
        EXPECT_TRUE(result.err.starts_with(test.error)) << result.err;
    }
}

// Metadata that the JSON library alone would accept but that is not strict JSON: the check
// reports invalid JSON both for an open document and for the file read when the workspace is built.
TEST(Protocol, MetadataThatIsNotStrictJsonIsInvalidOpenAndOnDisk) {
    const std::string valid =
        R"({"name": "Acme", "version": "1.0", "author": "A", "license": "MIT", "abstract": "x"})";
    // Two variants of the valid object: one with three bytes in front of it, one followed by a NUL
    // byte and more text.
    const std::vector<std::string> texts = {"\xEF\xBB\xBF" + valid, valid + '\0' + "trailing"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each variant gets a new directory, so the workspace reads only its own metadata file.
        const vesk::test::TemporaryDirectory dir("vesk-lsp-metadata");
        dir.write("vesk-distribution.json", texts[i]);
        const std::string root_uri = "file://" + dir.path().string();
        const std::string on_disk = root_uri + "/vesk-distribution.json";
        // The opened document lies at a different path from the file on disk. The pushed
        // diagnostics therefore come from the open text and the pulled ones from the disk file.
        const std::string opened = root_uri + "/open/vesk-distribution.json";
        std::string input =
            frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                   {"params", {{"rootUri", root_uri}, {"capabilities", json::object()}}}}) +
            frame({{"jsonrpc", "2.0"}, {"method", "initialized"}}) +
            frame({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                   {"params", {{"textDocument", {{"uri", opened}, {"languageId", "json"}, {"version", 1}, {"text", texts[i]}}}}}}) +
            frame({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "textDocument/diagnostic"},
                   {"params", {{"textDocument", {{"uri", on_disk}}}}}}) +
            frame({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}}) + frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
        ProcessRun result = run({"--stdio"}, input);
        EXPECT_EQ(result.status, 0) << result.err;
        bool published = false, pulled = false;
        for (const json& message : unframe(result.out)) {
            // value("method", "") yields "" for responses, so only notifications about the opened
            // URI match.
            if (message.value("method", "") == "textDocument/publishDiagnostics" && message["params"]["uri"] == opened) {
                published = true;
                ASSERT_FALSE(message["params"]["diagnostics"].empty()) << i;
                EXPECT_EQ(message["params"]["diagnostics"][0]["code"], "metadata-invalid-json") << i;
            }
            // The answer to request 2 is the pulled report for the file on disk; it must hold
            // exactly one item.
            if (message.contains("result") && message["id"] == 2) {
                pulled = true;
                EXPECT_EQ(message["result"]["items"].size(), 1u) << i << message.dump();
                EXPECT_EQ(message["result"]["items"][0]["code"], "metadata-invalid-json") << i;
            }
        }
        // Both reports must have arrived, or neither check above ran.
        EXPECT_TRUE(published && pulled) << i << result.out;
    }
}

// Rendered documentation, its cache and document links with a stand-in renderer on PATH.
TEST(Protocol, DocumentationIndexHoverAndLinks) {
    namespace fs = std::filesystem;
    const vesk::test::TemporaryDirectory dir("vesk-lsp-documentation");
    dir.make_directory("bin");
    // The two programs are copied into bin, which becomes the whole search path of the run.
    for (const char* name : {"pod_parse", "record.bash"}) {
        fs::copy_file(fs::path(VESK_TOOLCHAIN_FAKES_DIR) / name, dir / "bin" / name);
    }
    dir.write("ws/modules/Text/Greet.vkm", "=head1 Greet\n\nSays hello.\n\n=cut\n\nfunction greet() { }\n");
    const std::string script = "from Text/Greet import greet;\n// See L<https://example.com/greet>.\ngreet();\n";
    dir.write("ws/scripts/main.vks", script);
    const std::string root_uri = "file://" + (dir / "ws").string();
    const std::string uri = root_uri + "/scripts/main.vks";
    const json at_module = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 8}}}};
    std::string input =
        frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"rootUri", root_uri}, {"capabilities", json::object()}}}}) +
        frame({{"jsonrpc", "2.0"}, {"method", "initialized"}}) +
        frame({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "textDocument/hover"}, {"params", at_module}}) +
        frame({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "textDocument/hover"}, {"params", at_module}}) +
        frame({{"jsonrpc", "2.0"}, {"id", 4}, {"method", "textDocument/documentLink"}, {"params", {{"textDocument", {{"uri", uri}}}}}}) +
        frame({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "workspace/executeCommand"},
               {"params", {{"command", "vesk.indexDocs"}, {"workDoneToken", "index"}}}}) +
        frame({{"jsonrpc", "2.0"}, {"id", 6}, {"method", "shutdown"}}) + frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
    // The run gets the default working directory, and its search path is dir/bin alone.
    ProcessRun result = run({"--stdio"}, input, false, {}, (dir / "bin").string());
    std::ifstream runs_file(dir / "bin/pod_parse.runs");
    std::size_t runs = 0;
    // Each line of pod_parse.runs counts as one run of the renderer.
    for (std::string line; std::getline(runs_file, line);) ++runs;

    EXPECT_EQ(result.status, 0) << result.err;
    std::map<int, json> answers;
    std::vector<std::string> progress;
    for (const json& message : unframe(result.out)) {
        // Responses are keyed by their integer id. Progress notifications are kept in arrival
        // order.
        if (message.contains("id") && !message.contains("method")) answers[message["id"].get<int>()] = message;
        if (message.value("method", "") == "$/progress") {
            EXPECT_EQ(message["params"]["token"], "index");
            progress.push_back(message["params"]["value"]["kind"]);
        }
    }
    const json& hover = answers[2]["result"];
    ASSERT_TRUE(hover.is_object() && hover["contents"].is_object()) << answers[2].dump();
    EXPECT_EQ(hover["contents"]["value"], "## `Text/Greet`\n\n# Greet\n\nSays hello.");
    // The second hover at the same place must equal the first, and the single recorded run below
    // shows it did not render again.
    EXPECT_EQ(answers[3]["result"], hover);
    const json& links = answers[4]["result"];
    // There are two links: the import, then the L<> web address from the comment.
    ASSERT_EQ(links.size(), 2u) << links.dump();
    EXPECT_EQ(links[0]["tooltip"], "Open module `Text/Greet`");
    EXPECT_EQ(links[1]["target"], "https://example.com/greet");
    EXPECT_EQ(answers[5]["result"], json({{"indexed", 1}, {"documented", 1}}));
    // Progress uses the token the client passed as workDoneToken, with exactly one report between
    // begin and end.
    EXPECT_EQ(progress, (std::vector<std::string>{"begin", "report", "end"}));
    EXPECT_EQ(runs, 1u) << "rendered once, for the first hover";
}

TEST(Protocol, LargeDocumentsAreReadAndAnswered) {
    std::string text;
    while (text.size() < (20u << 20)) text += "my $value = compute(1, 2, 3); # a line of a large file\n";
    std::string input =
        frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}}) +
        frame({{"jsonrpc", "2.0"}, {"method", "initialized"}}) +
        frame({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
               {"params", {{"textDocument", {{"uri", "file:///w/big.txt"}, {"languageId", "plaintext"}, {"version", 1}, {"text", text}}}}}}) +
        frame({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) + frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
    ProcessRun result = run({"--stdio"}, input);
    EXPECT_EQ(result.status, 0) << result.err;
    auto messages = unframe(result.out);
    // Three messages come back, and the shutdown answer is the last.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2]["id"], 2);
}

// Formatting, a quick fix and commands through the real binary, with the stand-in formatter that
// ships with the sample workspace as the only toolchain program.
TEST(Protocol, FormattingQuickFixesAndCommands) {
    const vesk::test::TemporaryDirectory dir("vesk-lsp-commands");
    dir.make_directory("scripts");
    const std::string root_uri = "file://" + dir.path().string();
    const std::string script = root_uri + "/scripts/run.vks";
    // Builds one framed request with the given id, method and params.
    const auto request = [](int id, const char* method, json params) {
        return frame({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    };
    const json start = {{"line", 0}, {"character", 0}};
    std::string input =
        request(1, "initialize", {{"rootUri", root_uri}, {"capabilities", json::object()}}) +
        frame({{"jsonrpc", "2.0"}, {"method", "initialized"}}) +
        frame({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
               {"params", {{"textDocument", {{"uri", script}, {"languageId", "vesk"}, {"version", 1},
                                             {"text", "from Gone/Away import x;\r\n\tsay x;  \r\n"}}}}}}) +
        request(2, "textDocument/formatting", {{"textDocument", {{"uri", script}}}, {"options", json::object()}}) +
        request(3, "textDocument/codeAction", {{"textDocument", {{"uri", script}}}, {"range", {{"start", start}, {"end", start}}},
                                               {"context", {{"diagnostics", json::array()}}}}) +
        request(4, "workspace/executeCommand", {{"command", "vesk.testFile"}, {"arguments", {script}}}) +
        request(5, "workspace/executeCommand", {{"command", "vesk.doctor"}}) +
        request(6, "shutdown", nullptr) + frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
    // The search path is the sample toolchain directory alone.
    ProcessRun result = run({"--stdio"}, input, false, {}, VESK_EXAMPLE_TOOLCHAIN);
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<int, json> answers;
    for (const json& message : unframe(result.out)) {
        if (message.contains("id")) answers[message["id"].get<int>()] = message;
    }
    const json whole = {{"start", start}, {"end", {{"line", 2}, {"character", 0}}}};
    // The formatter's text keeps the CRLF ends, turns the tab into two spaces and drops the
    // trailing spaces.
    EXPECT_EQ(answers[2]["result"], json::array({{{"range", whole}, {"newText", "from Gone/Away import x;\r\n  say x;\r\n"}}}));
    std::vector<std::string> titles;
    for (const auto& action : answers[3]["result"]) titles.push_back(action["title"]);
    // The two import actions come first, in this order, and the formatting action comes last.
    EXPECT_EQ(titles, (std::vector<std::string>{"Remove unresolved import `Gone/Away`", "Create module `Gone/Away`",
                                                "Run Vesk formatter"}));
    // Running the tests needs veskprove, which is not on this search path, so the command answers
    // with JSON-RPC's internal error code and a message instead of a result.
    EXPECT_EQ(answers[4]["error"], json({{"code", -32603}, {"message", "veskprove was not found"}}));
    // The doctor command answers its lines as an array, and index 2 is the vesk-tidy.pl line,
    // which points into the toolchain directory.
    EXPECT_EQ(answers[5]["result"][2], "vesk-tidy.pl: " + std::string(VESK_EXAMPLE_TOOLCHAIN) + "/vesk-tidy.pl");
}

TEST(Protocol, TheCreatedModuleOfAQuickFixResolvesOnceTheWatcherReportsIt) {
    const vesk::test::TemporaryDirectory dir("vesk-lsp-watch");
    dir.make_directory("scripts");
    dir.make_directory("modules");
    const std::string root_uri = "file://" + dir.path().string();
    const std::string script = root_uri + "/scripts/run.vks";
    {
        // The server as an editor that registers file watchers drives it: message by message,
        // answering the server's requests, with the files on disk changed in between.
        ServerProcess server("/nonexistent-vesk-test-dir", dir.path(), dir.path());
        // Declares dynamic registration of file watchers, so the server registers them after
        // "initialized".
        const json watching = {{"didChangeWatchedFiles", {{"dynamicRegistration", true}, {"relativePatternSupport", true}}}};
        server.send({{"id", 1}, {"method", "initialize"},
                     {"params", {{"rootUri", root_uri}, {"capabilities", {{"workspace", watching}}}}}});
        server.send({{"method", "initialized"}, {"params", json::object()}});
        // The server's registration request is answered with a null result under the server's own
        // id.
        const json registration =
            server.until([](const json& m) { return m.value("method", "") == "client/registerCapability"; });
        ASSERT_FALSE(registration.is_null());
        server.send({{"id", registration["id"]}, {"result", nullptr}});

        server.send({{"method", "textDocument/didOpen"},
                     {"params", {{"textDocument", {{"uri", script}, {"languageId", "vesk"}, {"version", 1},
                                                   {"text", "from Zoo/Fish import swim;\nswim();\n"}}}}}});
        // Whether the script's published list has a finding besides the notes about missing tools.
        const auto published = [&](bool empty) {
            return server.until([&](const json& m) {
                if (m.value("method", "") != "textDocument/publishDiagnostics" || m["params"]["uri"] != script) return false;
                const json& diagnostics = m["params"]["diagnostics"];
                const bool findings = std::any_of(diagnostics.begin(), diagnostics.end(), [](const json& d) {
                    return d.value("source", "") != "vesk-toolchain";
                });
                return findings != empty;
            });
        };
        // The unresolved import must first produce a finding.
        ASSERT_FALSE(published(false).is_null());
        const json start = {{"line", 0}, {"character", 0}};
        server.send({{"id", 2}, {"method", "textDocument/codeAction"},
                     {"params", {{"textDocument", {{"uri", script}}}, {"range", {{"start", start}, {"end", start}}},
                                 {"context", {{"diagnostics", json::array()}}}}}});
        // The answer to code action request 2 is picked out by its id.
        const json actions = server.until([](const json& m) { return m.value("id", json()) == 2; });
        std::string created;
        for (const json& action : actions["result"]) {
            // The first document change of "Create module" names the file to create.
            if (action["title"] == "Create module `Zoo/Fish`") created = action["edit"]["documentChanges"][0]["uri"];
        }
        ASSERT_EQ(created, root_uri + "/modules/Zoo/Fish.vkm");
        // The editor applies the edit, and its watcher reports the new file.
        std::filesystem::create_directories(dir / "modules/Zoo");
        std::ofstream(dir / "modules/Zoo/Fish.vkm") << "function swim() {}\n";
        server.send({{"method", "workspace/didChangeWatchedFiles"}, {"params", {{"changes", {{{"uri", created}, {"type", 1}}}}}}});
        // After the watcher report, a list without findings must arrive within the 30 seconds that
        // until allows.
        EXPECT_FALSE(published(true).is_null());
        server.send({{"id", 3}, {"method", "shutdown"}});
        server.send({{"method", "exit"}});
        // shutdown followed by exit must end the server with status 0.
        EXPECT_EQ(server.wait_for_end(), "exit 0");
    }
}

}  // namespace
