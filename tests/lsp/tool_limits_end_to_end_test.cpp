// The real binary with a formatter stand-in that hangs: a cancellation answers the formatting
// request at once and a hover sent after it is answered; however the server is ended while the
// formatter runs (TERM, INT, HUP, QUIT, an undecodable message, the end of input), no process of
// the formatter remains.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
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
using vesk::testing::remaining_stand_in_processes;
using vesk::testing::stand_in_pids;

// A workspace with one script and the formatter stand-in as the whole toolchain.
class HungFormatterWorkspace {
public:
    HungFormatterWorkspace() {
        base_.make_directory("bin");
        for (const char* name : {"record.bash", "vesk-tidy.pl"}) {
            fs::copy_file(fs::path(VESK_TOOLCHAIN_FAKES_DIR) / name, base_ / "bin" / name);
        }
        base_.write("workspace/scripts/a.vks", "my $greeting = 1;\nsay $greeting;\n");
        make_misbehave(formatter(), "sleep");
    }
    fs::path bin() const { return base_ / "bin"; }
    fs::path formatter() const { return bin() / "vesk-tidy.pl"; }
    std::string root_uri() const { return "file://" + (base_ / "workspace").string(); }
    std::string script_uri() const { return root_uri() + "/scripts/a.vks"; }

private:
    vesk::test::TemporaryDirectory base_{"vesk-lsp-hung-formatter"};
};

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
        {"SIGQUIT", 60, "signal 3"},
        // A cancellation that does not decode ends the run with an error.
        {"undecodable cancellation", 60, "exit 1"},
        // At the end of input the formatting is still answered, within its limit, before the end.
        {"end of input", 0.5, "exit 0"},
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
        if (c.how == "SIGQUIT") server.signal(SIGQUIT);
        if (c.how == "undecodable cancellation") server.send(notification("$/cancelRequest", json::object()));
        if (c.how == "end of input") server.close_input();
        EXPECT_EQ(server.wait_for_end(), c.end) << c.how;
        EXPECT_LT(Clock::now() - started, 20s) << c.how;
        EXPECT_EQ(remaining_stand_in_processes(workspace.formatter()), std::vector<pid_t>{}) << c.how;
    }
}

}  // namespace
