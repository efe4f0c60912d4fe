// Running one child process: no shell, arguments exactly as given, standard input from
// /dev/null, standard output and error captured (drained together, so a child that fills
// both pipes cannot stall), and always waited for. The child runs in a process group apart from
// ours, and a run never outlasts its limits: past its time, past its output cap or when its caller
// asks, the whole group is ended (TERM, then KILL after a grace) and the child reaped. Nor does
// the group outlast this process: a small guardian that leads it kills it once this process has
// gone, however it ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "toolchain/environment.hpp"

namespace vesk::toolchain {

// A child process that has not been started yet. `environment` is its complete environment.
struct ChildCommand {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::vector<EnvVar> environment;
};

// Asked now and then while a child runs (on the thread that runs it); true ends the run as
// interrupted. The server answers whether the request waiting on the program was cancelled.
class RunInterruption {
public:
    virtual bool stop_requested() = 0;

protected:
    ~RunInterruption() = default;
};

inline constexpr std::size_t default_output_limit = std::size_t{16} << 20;  // 16 MiB a stream

// How long a child may run and how much it may write.
struct RunLimits {
    std::chrono::milliseconds time_limit{std::chrono::seconds(10)};
    // Between TERM and KILL for a group that is being ended.
    std::chrono::milliseconds grace{500};
    std::size_t output_limit = default_output_limit;  // for each of standard output and error
    RunInterruption* interruption = nullptr;           // asked every `check_interval`
    std::chrono::milliseconds check_interval{20};
};

// Why a run ended.
enum class RunEnd {
    Exited,          // the child ended on its own
    TimedOut,        // past `time_limit`
    OutputTooLarge,  // a stream went past `output_limit`
    Interrupted,     // the interruption asked to stop
};

// What a finished child left behind; the captured output is raw bytes.
struct ProcessOutput {
    std::string status;  // "exit status: {code}", or the signal wording
    bool success = false;  // exited normally with code 0
    std::string stdout_bytes;
    std::string stderr_bytes;
    RunEnd end = RunEnd::Exited;  // anything else: the group was ended and the output is partial
    bool stderr_too_large = false;  // for OutputTooLarge: which stream went past the cap
};

// Starts the child, drains both pipes and waits for it, within `limits`. Fails only when it
// cannot be started, which includes a program, argument or variable holding a NUL byte
// ("Invalid argument") and arguments beyond the system's size limit ("Argument list too
// long"). Members of the child's group still running once the child has exited are ended too.
std::expected<ProcessOutput, std::error_code> run_process(const ChildCommand& command, const RunLimits& limits = {});

// Kills (KILL) the process groups of every child running right now. Safe in a signal handler:
// what a process that is about to die calls so that no child outlives it.
void kill_running_children() noexcept;

// From now on TERM, INT, HUP and QUIT, and std::terminate, kill the running children before the
// process ends as it would have. For the server's own process, not for a library's user.
void kill_running_children_when_ended();

// The most bytes that one argument of a child can hold (the kernel's per-string limit).
std::size_t max_argument_bytes();

// "exit status: 3", "signal: 9 (SIGKILL)", "signal: 6 (SIGABRT) (core dumped)".
std::string describe_wait_status(int wait_status);

}  // namespace vesk::toolchain
