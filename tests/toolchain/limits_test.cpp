// Runs that never finish, flood their output or are cancelled: each ends within its limit plus
// the grace, fails with a message naming the program and the limit, and leaves no process behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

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

// Loosely: the run ended soon after its limit and grace, not when the stand-in would have.
constexpr auto well_within = 5s;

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
            EXPECT_LT(took, 1s) << c.how << ": before the limit";
        } else {
            ASSERT_FALSE(output.has_value()) << c.how;
            EXPECT_EQ(output.error().message(), c.message) << c.how;
            EXPECT_TRUE(output.error().ended_early()) << c.how;
        }
        EXPECT_GE(took, c.at_least) << c.how;
        EXPECT_LT(took, well_within) << c.how;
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
    const auto started = Clock::now();
    const auto finished = run_process({program, {}, {}}, small_limits());
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->end, RunEnd::TimedOut);
    EXPECT_EQ(finished->status, "signal: 15 (SIGTERM)");
    EXPECT_FALSE(finished->success);
    EXPECT_LT(Clock::now() - started, well_within);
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
    const auto started = Clock::now();
    const auto formatted = toolchain.format_text("say 1;\n");
    ASSERT_FALSE(formatted.has_value());
    EXPECT_EQ(formatted.error(), ToolchainError::cancelled("vesk-tidy.pl"));
    EXPECT_EQ(formatted.error().message(), "`vesk-tidy.pl` was cancelled");
    EXPECT_LT(Clock::now() - started, well_within);
    EXPECT_EQ(remaining_stand_in_processes(program), std::vector<pid_t>{});
}

// Holds the run back (on its thread, as the server's watch would be busy) until the child has
// exited and one round of its output has been read, then until the time limit has passed.
class HoldPastTheLimit final : public RunInterruption {
public:
    HoldPastTheLimit(fs::path pid_file, std::chrono::milliseconds time_limit)
        : pid_file_(std::move(pid_file)), time_limit_(time_limit) {}
    bool stop_requested() override {
        ++calls_;
        if (calls_ == 1) {
            first_call_ = Clock::now();
            // The child writes its id first; waiting without reaping leaves it to the run.
            const auto deadline = Clock::now() + 60s;
            pid_t pid = 0;
            while (pid == 0 && Clock::now() < deadline) {
                std::ifstream(pid_file_) >> pid;
                if (pid == 0) std::this_thread::sleep_for(5ms);
            }
            siginfo_t info{};
            if (pid > 0) ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        } else if (calls_ == 2) {
            std::this_thread::sleep_until(first_call_ + time_limit_ + 50ms);
        }
        return false;
    }

private:
    fs::path pid_file_;
    std::chrono::milliseconds time_limit_;
    Clock::time_point first_call_;
    int calls_ = 0;
};

// A child that wrote more than one read takes into a pipe it made larger, and exited just before
// the time limit: what is left in the pipe is read before the run is decided, and the output is
// whole.
TEST(RunLimits, AnExitedChildsOutputIsReadToItsEndPastTheLimit) {
    ScratchDir scratch;
    const fs::path pid_file = scratch / "pid";
    const fs::path program = testing::write_script(
        scratch / "writer",
        "exec /usr/bin/perl -e 'open(my $f, \">\", $ARGV[0]) or die; print $f \"$$\\n\"; close $f;"
        " fcntl(STDOUT, 1031, 1 << 20) or die \"F_SETPIPE_SZ: $!\"; print \"x\" x 300000; exit 0' \"$1\"");
    RunLimits limits;
    limits.time_limit = 300ms;
    limits.grace = 60s;  // the end of the pipes is waited for this long past the exit
    limits.check_interval = 0ms;
    HoldPastTheLimit hold(pid_file, limits.time_limit);
    limits.interruption = &hold;
    const auto finished = run_process({program, {pid_file.native()}, {}}, limits);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->stderr_bytes, "");
    EXPECT_EQ(finished->end, RunEnd::Exited);
    EXPECT_EQ(finished->stdout_bytes.size(), 300000U);
    EXPECT_TRUE(finished->success);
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
    const auto started = Clock::now();
    const auto finished = run_process({program, {}, {}}, limits);
    killer.join();
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->status, "signal: 9 (SIGKILL)");
    EXPECT_LT(Clock::now() - started, well_within);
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
