// Running one child process: no shell, arguments exactly as given, standard input from
// /dev/null, standard output and error captured (drained together, so a child that fills
// both pipes cannot stall), and always waited for.
#pragma once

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

// What a finished child left behind; the captured output is raw bytes.
struct ProcessOutput {
    std::string status;  // "exit status: {code}", or the signal wording
    bool success = false;  // exited normally with code 0
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// Starts the child, drains both pipes and waits for it. Fails only when it cannot be started,
// which includes a program, argument or variable holding a NUL byte ("Invalid argument")
// and arguments beyond the system's size limit ("Argument list too long").
std::expected<ProcessOutput, std::error_code> run_process(const ChildCommand& command);

// "exit status: 3", "signal: 9 (SIGKILL)", "signal: 6 (SIGABRT) (core dumped)".
std::string describe_wait_status(int wait_status);

}  // namespace vesk::toolchain
