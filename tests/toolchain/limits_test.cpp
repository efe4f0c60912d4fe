// Runs that never finish, flood their output or are cancelled: each ends (not before its limit,
// and the grace for a program that ignores TERM), fails with a message naming the program and the
// limit, and leaves no process behind.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"
#include "testing/stand_in_processes.hpp"
#include "toolchain/process.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::toolchain {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::install_fake;
using testing::ScratchDir;
using testing::script_fake;
using vesk::testing::make_misbehave;
using vesk::testing::remaining_stand_in_processes;

using Clock = std::chrono::steady_clock;

RunLimits small_limits() {
    RunLimits limits;
    limits.time_limit = 1s;
    limits.grace = 200ms;
    limits.output_limit = 1 << 20;
    return limits;
}

TEST(RunLimits, EveryMisbehaviourEndsWithItsOwnFailureAndNoProcessLeft) {
    struct Case {
        std::string how;
        std::string message;  // empty: the run succeeds
        std::chrono::milliseconds at_least;
    };
    const std::vector<Case> cases = {
        {"sleep", "`veskprove` did not finish within 1 s", 1s},
        {"ignore-term", "`veskprove` did not finish within 1 s", 1200ms},
        {"flood", "`veskprove` wrote more than 1 MiB to standard output", 0ms},
        // The stand-in itself finishes; what it leaves behind holding its output is ended.
        {"grandchild", "", 0ms},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const fs::path program = install_fake(scratch / "bin", "veskprove");
        script_fake(program, 0, "ok\n");
        make_misbehave(program, c.how);
        const auto started = Clock::now();
        const auto output = Toolchain::run_tool_with_env(program, {"t.vks"}, std::nullopt, small_limits());
        const auto took = Clock::now() - started;
        if (c.message.empty()) {
            ASSERT_TRUE(output.has_value()) << c.how << ": " << output.error().message();
            EXPECT_TRUE(output->success) << c.how;
            EXPECT_EQ(output->stdout, "ok\n") << c.how;
        } else {
            ASSERT_FALSE(output.has_value()) << c.how;
            EXPECT_EQ(output.error().message(), c.message) << c.how;
            EXPECT_TRUE(output.error().ended_early()) << c.how;
        }
        EXPECT_GE(took, c.at_least) << c.how;
        EXPECT_EQ(remaining_stand_in_processes(program), std::vector<pid_t>{}) << c.how;
    }
}

TEST(RunLimits, StandardErrorIsCappedToo) {
    ScratchDir scratch;
    const fs::path program = testing::write_script(scratch / "loud", "/usr/bin/yes >&2");
    const auto output = Toolchain::run_tool_with_env(program, {}, std::nullopt, small_limits());
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error().message(), "`loud` wrote more than 1 MiB to standard error");
}

// A child that closes its output and goes on running is still held to its limit.
TEST(RunLimits, ClosedOutputDoesNotEndTheWait) {
    ScratchDir scratch;
    const fs::path program = testing::write_script(scratch / "quiet", "exec >&- 2>&-; exec /bin/sleep 60");
    const auto finished = run_process({program, {}, {}}, small_limits());
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->end, RunEnd::TimedOut);
    EXPECT_EQ(finished->status, "signal: 15 (SIGTERM)");
    EXPECT_FALSE(finished->success);
}

class StopAfter final : public RunInterruption {
public:
    explicit StopAfter(int calls) : remaining_(calls) {}
    bool stop_requested() override { return --remaining_ < 0; }
    int asked() const { return -remaining_; }

private:
    int remaining_;
};

TEST(RunLimits, AnInterruptionEndsTheRunAsCancelled) {
    ScratchDir scratch;
    const fs::path program = install_fake(scratch / "bin", "vesk-tidy.pl");
    make_misbehave(program, "sleep");
    Toolchain toolchain;
    toolchain.vesk_tidy = program;
    StopAfter stop(3);
    toolchain.limits.interruption = &stop;
    toolchain.limits.grace = 200ms;
    const auto formatted = toolchain.format_text("say 1;\n");
    ASSERT_FALSE(formatted.has_value());
    EXPECT_EQ(formatted.error(), ToolchainError::cancelled("vesk-tidy.pl"));
    EXPECT_EQ(formatted.error().message(), "`vesk-tidy.pl` was cancelled");
    EXPECT_EQ(remaining_stand_in_processes(program), std::vector<pid_t>{});
}

// Each operation holds its program to the limit of its kind, and a limit's failure is not
// dressed up as a start failure or a failed exit.
TEST(RunLimits, OperationsUseTheLimitOfTheirKind) {
    ScratchDir scratch;
    Toolchain toolchain;
    toolchain.vesk_tidy = install_fake(scratch / "bin", "vesk-tidy.pl");
    toolchain.runtime = install_fake(scratch / "bin", "vesk");
    toolchain.pod_parse = install_fake(scratch / "bin", "pod_parse");
    toolchain.veskprove = install_fake(scratch / "bin", "veskprove");
    toolchain.veskbox = install_fake(scratch / "bin", "veskbox");
    toolchain.limits = {100ms, 150ms, 200ms, 250ms, 100ms};
    for (const char* name : {"vesk-tidy.pl", "vesk", "pod_parse", "veskprove", "veskbox"}) {
        make_misbehave(scratch / "bin" / name, "sleep");
    }
    testing::write_file(scratch / "doc.vkm", "=head1 Doc\n");
    EXPECT_EQ(toolchain.format_text("x").error().message(), "`vesk-tidy.pl` did not finish within 200 ms");
    EXPECT_EQ(toolchain.lint_text("x").error().message(), "`vesk` did not finish within 100 ms");
    EXPECT_EQ(toolchain.render_pod_markdown(scratch / "doc.vkm").error().message(),
              "`pod_parse` did not finish within 150 ms");
    EXPECT_EQ(toolchain.render_docs(scratch / "doc.vkm").error().message(), "`pod_parse` did not finish within 150 ms");
    EXPECT_EQ(toolchain.run_test_file(scratch / "t.vks").error().message(), "`veskprove` did not finish within 250 ms");
    EXPECT_EQ(toolchain.verify_distribution(scratch.path()).error().message(),
              "`veskbox` did not finish within 250 ms");
    for (const char* name : {"vesk-tidy.pl", "vesk", "pod_parse", "veskprove", "veskbox"}) {
        EXPECT_EQ(remaining_stand_in_processes(scratch / "bin" / name), std::vector<pid_t>{}) << name;
    }
}

TEST(RunLimits, TextLargerThanOneArgumentIsRefusedBeforeRunning) {
    ScratchDir scratch;
    Toolchain toolchain;
    toolchain.runtime = install_fake(scratch / "bin", "vesk");
    const std::size_t most = max_argument_bytes();
    const auto refused = toolchain.lint_text(std::string(most + 1, 'x'));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "the text is too large to pass to `vesk` as one argument (at most " +
                                             std::to_string(most) + " bytes)");
    EXPECT_FALSE(testing::recorded_arguments(*toolchain.runtime).has_value());
    // The largest text that fits still runs.
    EXPECT_TRUE(toolchain.lint_text(std::string(most, 'x')).has_value());
}

// What a process that is being ended calls: every running child's group goes at once.
TEST(RunLimits, KillingTheRunningChildrenEndsARunAtOnce) {
    ScratchDir scratch;
    const fs::path program = install_fake(scratch / "bin", "veskprove");
    make_misbehave(program, "sleep");
    RunLimits limits;
    limits.time_limit = 60s;
    std::thread killer([&] {
        const auto deadline = Clock::now() + 10s;
        while (vesk::testing::stand_in_pids(program).size() < 2 && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        kill_running_children();
    });
    const auto finished = run_process({program, {}, {}}, limits);
    killer.join();
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->status, "signal: 9 (SIGKILL)");
    EXPECT_EQ(remaining_stand_in_processes(program), std::vector<pid_t>{});
}

// What the server's own process installs: a std::terminate while a tool runs leaves no process
// of the tool behind (TERM, INT, HUP and QUIT are the end-to-end tests' through the real binary).
// A child process of the test installs it, runs the tool and terminates; once the child is gone,
// so must the tool be (it would sleep for a minute otherwise).
TEST(RunLimits, TerminateKillsTheRunningChildren) {
    ScratchDir scratch;
    const fs::path program = install_fake(scratch / "bin", "veskprove");
    make_misbehave(program, "sleep");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kill_running_children_when_ended();
        std::thread runner([&] {
            RunLimits limits;
            limits.time_limit = 60s;
            (void)run_process({program, {}, {}}, limits);
        });
        runner.detach();
        const auto deadline = Clock::now() + 30s;
        while (vesk::testing::stand_in_pids(program).size() < 2 && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        std::terminate();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << describe_wait_status(status);
    ASSERT_EQ(vesk::testing::stand_in_pids(program).size(), 2u) << "the program ran";
    EXPECT_EQ(remaining_stand_in_processes(program), std::vector<pid_t>{});
}

TEST(RunLimits, LimitsAreShownInTheirUnits) {
    EXPECT_EQ(describe_time_limit(10s), "10 s");
    EXPECT_EQ(describe_time_limit(1500ms), "1500 ms");
    EXPECT_EQ(describe_byte_count(16u << 20), "16 MiB");
    EXPECT_EQ(describe_byte_count(64u << 10), "64 KiB");
    EXPECT_EQ(describe_byte_count(1000), "1000 bytes");
}

}  // namespace
}  // namespace vesk::toolchain
