// The real binary with a formatter stand-in that hangs: a cancellation answers the formatting
// request at once and a hover sent after it is answered; "shutdown", "exit" and the end of input
// cancel it too; however the server is ended while the formatter runs, even killed outright, no
// process of the formatter remains; nor does one of `vesk` when `doctor` or `check` is interrupted.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "lsp/binary_run.hpp"
#include "testing/stand_in_processes.hpp"
#include "testing/temporary_directory.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vesk::lsp::testing::ServerProcess;
using vesk::testing::make_misbehave;
using vesk::testing::process_remains;
using vesk::testing::remaining_stand_in_processes;
using vesk::testing::stand_in_pids;

// A workspace with one script and the formatter stand-in as the whole toolchain (or the runtime's
// stand-in, `program` "vesk"), which misbehaves as `how` says.
class HungFormatterWorkspace {
public:
    explicit HungFormatterWorkspace(const std::string& how = "sleep", const std::string& program = "vesk-tidy.pl")
        : program_(program) {
        base_.make_directory("bin");
        for (const std::string& name : {std::string("record.bash"), program}) {
            fs::copy_file(fs::path(VESK_TOOLCHAIN_FAKES_DIR) / name, base_ / "bin" / name);
        }
        base_.write("workspace/scripts/a.vks", "my $greeting = 1;\nsay $greeting;\n");
        make_misbehave(formatter(), how);
    }
    fs::path root() const { return base_ / "workspace"; }
    fs::path bin() const { return base_ / "bin"; }
    fs::path formatter() const { return bin() / program_; }
    fs::path runtime() const { return formatter(); }  // when the runtime's stand-in was asked for
    std::string root_uri() const { return "file://" + (base_ / "workspace").string(); }
    std::string script_uri() const { return root_uri() + "/scripts/a.vks"; }

private:
    vesk::test::TemporaryDirectory base_{"vesk-lsp-hung-formatter"};
    std::string program_;
};

// The process group of a running process; 0 when it is gone.
pid_t process_group(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    char state = '?';
    long parent = 0;
    long group = 0;
    fields >> state >> parent >> group;
    return static_cast<pid_t>(group);
}

// The processes of a group that remain, waiting up to `patience` for them to go.
std::vector<pid_t> remaining_group_members(pid_t group, std::chrono::milliseconds patience) {
    std::vector<pid_t> remaining;
    const auto deadline = Clock::now() + patience;
    do {
        remaining.clear();
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            if (process_group(pid) == group && process_remains(pid)) remaining.push_back(pid);
        }
        if (remaining.empty()) break;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return remaining;
}

json request(int id, const std::string& method, json params) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json notification(const std::string& method, json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Initializes with the formatter's time limit, opens the script and asks for its formatting
// (id 2); returns once the formatter runs.
void start_hung_formatting(ServerProcess& server, const HungFormatterWorkspace& workspace, double formatter_timeout) {
    server.send(request(1, "initialize", {{"capabilities", json::object()},
                                          {"rootUri", workspace.root_uri()},
                                          {"initializationOptions", {{"vesk", {{"formatterTimeout", formatter_timeout}}}}}}));
    server.send(notification("initialized", json::object()));
    server.send(notification("textDocument/didOpen",
                             {{"textDocument", {{"uri", workspace.script_uri()}, {"languageId", "vesk"}, {"version", 1},
                                                {"text", "my $greeting = 1;\nsay $greeting;\n"}}}}));
    server.send(request(2, "textDocument/formatting", {{"textDocument", {{"uri", workspace.script_uri()}}},
                                                       {"options", {{"tabSize", 4}, {"insertSpaces", true}}}}));
    const auto deadline = Clock::now() + 30s;
    while (stand_in_pids(workspace.formatter()).size() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
}

TEST(HungFormatter, CancellationAnswersAtOnceAndTheHoverAfterItIsAnswered) {
    HungFormatterWorkspace workspace;
    ServerProcess server(workspace.bin().string(), workspace.bin());
    const auto started = Clock::now();
    start_hung_formatting(server, workspace, 60);
    server.send(notification("$/cancelRequest", {{"id", 2}}));
    server.send(request(3, "textDocument/hover", {{"textDocument", {{"uri", workspace.script_uri()}}},
                                                  {"position", {{"line", 1}, {"character", 6}}}}));
    const json hover = server.response(3);
    EXPECT_LT(Clock::now() - started, 20s);
    ASSERT_FALSE(hover.is_null());
    EXPECT_TRUE(hover.contains("result")) << hover.dump();
    EXPECT_EQ(server.response(2)["error"], (json{{"code", -32800}, {"message", "`textDocument/formatting` was cancelled"}}));
    EXPECT_EQ(server.response_ids(), (std::vector<json>{1, 2, 3}));
    EXPECT_EQ(remaining_stand_in_processes(workspace.formatter()), std::vector<pid_t>{});

    server.send(request(4, "shutdown", nullptr));
    server.send(notification("exit", nullptr));
    EXPECT_EQ(server.wait_for_end(), "exit 0");
}

TEST(HungFormatter, EndingTheServerLeavesNoChildBehind) {
    struct Case {
        std::string how;
        double formatter_timeout;
        std::string end;
    };
    const std::vector<Case> cases = {
        {"SIGTERM", 60, "signal 15"},
        {"SIGINT", 60, "signal 2"},
        {"SIGHUP", 60, "signal 1"},
        // A cancellation that does not decode ends the run with an error.
        {"undecodable cancellation", 60, "exit 1"},
    };
    for (const Case& c : cases) {
        HungFormatterWorkspace workspace;
        ServerProcess server(workspace.bin().string(), workspace.bin());
        start_hung_formatting(server, workspace, c.formatter_timeout);
        ASSERT_EQ(stand_in_pids(workspace.formatter()).size(), 2u) << c.how;
        const auto started = Clock::now();
        if (c.how == "SIGTERM") server.signal(SIGTERM);
        if (c.how == "SIGINT") server.signal(SIGINT);
        if (c.how == "SIGHUP") server.signal(SIGHUP);
        if (c.how == "undecodable cancellation") server.send(notification("$/cancelRequest", json::object()));
        if (c.how == "end of input") server.close_input();
        EXPECT_EQ(server.wait_for_end(), c.end) << c.how;
        EXPECT_LT(Clock::now() - started, 20s) << c.how;
        EXPECT_EQ(remaining_stand_in_processes(workspace.formatter()), std::vector<pid_t>{}) << c.how;
    }
}

// The formatting that runs when the client says goodbye is cancelled, and the goodbye is served at
// once: "shutdown" is answered and "exit" then ends the server, "exit" alone or the end of input
// end it.
TEST(HungFormatter, ShutdownExitAndTheEndOfInputCancelTheRunningFormatter) {
    for (const std::string how : {"shutdown", "exit", "end of input"}) {
        HungFormatterWorkspace workspace;
        ServerProcess server(workspace.bin().string(), workspace.bin());
        start_hung_formatting(server, workspace, 600);
        ASSERT_EQ(stand_in_pids(workspace.formatter()).size(), 2u) << how;
        if (how == "shutdown") server.send(request(3, "shutdown", nullptr));
        if (how == "exit") server.send(notification("exit", nullptr));
        if (how == "end of input") server.close_input();
        EXPECT_EQ(server.response(2)["error"], (json{{"code", -32800}, {"message", "`textDocument/formatting` was cancelled"}}))
            << how;
        if (how == "shutdown") {
            EXPECT_EQ(server.response(3), (json{{"jsonrpc", "2.0"}, {"id", 3}, {"result", nullptr}}));
            EXPECT_EQ(server.response_ids(), (std::vector<json>{1, 2, 3}));
            server.send(notification("exit", nullptr));
        }
        EXPECT_EQ(server.wait_for_end(), "exit 0") << how;
        EXPECT_EQ(remaining_stand_in_processes(workspace.formatter()), std::vector<pid_t>{}) << how;
    }
}

// An editor kills a server that does not go in time: the formatter it runs, which ignores TERM, and
// the process that formatter started go with it, and nothing of their group is left.
TEST(HungFormatter, AServerKilledOutrightLeavesNoChildBehind) {
    HungFormatterWorkspace workspace("ignore-term");
    ServerProcess server(workspace.bin().string(), workspace.bin());
    start_hung_formatting(server, workspace, 600);
    const std::vector<pid_t> started = stand_in_pids(workspace.formatter());
    ASSERT_EQ(started.size(), 2u);
    const pid_t group = process_group(started.front());
    ASSERT_GT(group, 0);
    server.signal(SIGKILL);
    EXPECT_EQ(server.wait_for_end(), "signal 9");
    EXPECT_EQ(remaining_stand_in_processes(workspace.formatter(), 60s), std::vector<pid_t>{});
    EXPECT_EQ(remaining_group_members(group, 60s), std::vector<pid_t>{});
}

// Ctrl-C on `doctor` or `check --runtime-parser` while the runtime's stand-in hangs (on its version
// question, which both ask) ends the command and the stand-in.
TEST(HungRuntime, InterruptedCommandsLeaveNoChildBehind) {
    const std::vector<std::vector<std::string>> commands = {
        {"doctor"},
        {"check", "--runtime-parser", "scripts/a.vks"},
    };
    for (const auto& command : commands) {
        HungFormatterWorkspace workspace("sleep", "vesk");
        ServerProcess process(workspace.bin().string(), workspace.bin(), workspace.root(), command);
        const auto deadline = Clock::now() + 30s;
        while (stand_in_pids(workspace.runtime()).size() < 2 && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(stand_in_pids(workspace.runtime()).size(), 2u) << command.front();
        process.signal(SIGINT);
        EXPECT_EQ(process.wait_for_end(), "signal 2") << command.front();
        EXPECT_EQ(remaining_stand_in_processes(workspace.runtime(), 30s), std::vector<pid_t>{}) << command.front();
    }
}

}  // namespace
