// The external VeskScript toolchain: what discovery found, the doctor report, and the
// operations that run those programs.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolchain/environment.hpp"
#include "toolchain/parser_diagnostic.hpp"
#include "toolchain/process.hpp"
#include "toolchain/toolchain_error.hpp"

namespace vesk::toolchain {

// The directories searched for programs, and the default installed-module directories
// before the existence filter.
struct CandidatePaths {
    std::vector<std::filesystem::path> bin_dirs;
    std::vector<std::filesystem::path> module_dirs;  // support::default_installed_module_dirs

    // "PATH" entries in order, then "$HOME/.vesk/bin" when "HOME" is set, then
    // "/usr/local/bin"; duplicates removed, first occurrence kept.
    static CandidatePaths from_environment(const support::EnvironmentLookup& environment);

    // The first `bin_dirs` entry holding a regular file of that name (symbolic links
    // followed) with at least one execute bit.
    std::optional<std::filesystem::path> find(std::string_view name) const;
};

// What the runtime reports for "-V".
struct RuntimeInfo {
    std::optional<std::string> version;
    std::vector<std::filesystem::path> module_search_paths;  // existing directories, no duplicates

    static RuntimeInfo parse(std::string_view output);
};

// The runtime's file as discovery found it, and its answer to "-V": discovering again reuses the
// answer while the file is unchanged (the same path, device, inode, size and modification time).
struct RuntimeAnswer {
    std::filesystem::path program;
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::uintmax_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::optional<std::string> output;  // standard output of a successful run; absent otherwise

    bool operator==(const RuntimeAnswer&) const = default;
};

// "{label}: not found" without paths, otherwise "{label}: a, b".
std::string format_paths(std::string_view label, const std::vector<std::filesystem::path>& paths);

// The outcome of one program run.
struct ToolOutput {
    std::vector<std::string> command;  // program (display form), then every argument
    std::string status;                // "exit status: {code}" or the signal wording
    std::string stdout;                // decoded as UTF-8 with replacement
    std::string stderr;
    bool success = false;              // exited normally with code 0

    bool operator==(const ToolOutput&) const = default;
};

// How long each kind of program may run, and what every run may write. A run past its limit
// fails with `TimedOut` or `OutputTooLarge`; one stopped by `interruption` with `Cancelled`.
struct ToolLimits {
    std::chrono::milliseconds runtime_parser{std::chrono::seconds(5)};  // runs on every keystroke
    std::chrono::milliseconds documentation{std::chrono::seconds(5)};   // hovers, completion, rendered docs
    std::chrono::milliseconds formatter{std::chrono::seconds(20)};
    std::chrono::milliseconds commands{std::chrono::minutes(10)};       // tests and package verification
    std::chrono::milliseconds grace{500};                               // between TERM and KILL
    std::size_t output_limit = default_output_limit;                    // each of standard output and error
    RunInterruption* interruption = nullptr;

    RunLimits run_limits(std::chrono::milliseconds time_limit) const {
        return RunLimits{time_limit, grace, output_limit, interruption};
    }
    bool operator==(const ToolLimits&) const = default;
};

// "10 s", "250 ms": a time limit as messages show it.
std::string describe_time_limit(std::chrono::milliseconds limit);
// "16 MiB", "64 KiB", "1000 bytes": an output cap as messages show it.
std::string describe_byte_count(std::size_t bytes);

struct Toolchain {
    std::optional<std::filesystem::path> runtime;
    std::optional<std::string> runtime_version;
    std::optional<std::filesystem::path> vesk_tidy;
    std::optional<std::filesystem::path> pod_parse;
    std::optional<std::filesystem::path> veskdoc;
    std::optional<std::filesystem::path> veskprove;
    std::optional<std::filesystem::path> veskbox;
    std::vector<std::filesystem::path> module_search_paths;
    std::optional<std::filesystem::path> stdlib_dir;
    std::vector<std::filesystem::path> installed_module_dirs;
    std::optional<RuntimeAnswer> runtime_answer;  // with `runtime` when its file could be examined
    // Not found by discovery: the server sets them from its settings.
    ToolLimits limits;

    bool operator==(const Toolchain&) const = default;

    // Finds the programs and module directories from the process environment and the file
    // system. The roots are accepted for the callers' sake; nothing depends on them. Never fails.
    static Toolchain discover(const std::vector<std::filesystem::path>& roots);
    // The same, with every variable read from `environment` (children get theirs from it too).
    // With `previous`, its runtime's answer is reused when the runtime found is the same
    // unchanged file.
    static Toolchain discover_with(const support::EnvironmentLookup& environment, const Toolchain* previous = nullptr);
    // Discovery again, as cheap as examining the files while the runtime is unchanged.
    static Toolchain discover_again(const std::vector<std::filesystem::path>& roots, const Toolchain& previous);

    // The ten lines of the doctor report.
    std::vector<std::string> doctor_lines() const;

    // Runs a program with the minimal environment (plus `extra`), within `limits`. A non-zero
    // exit is not an error here; a start failure is (`Run`), and so is a run that a limit or
    // the interruption ended (`TimedOut`, `OutputTooLarge`, `Cancelled`).
    static std::expected<ToolOutput, ToolchainError> run_tool_with_env(const std::filesystem::path& program,
                                                                       const std::vector<std::string>& arguments,
                                                                       const std::optional<EnvVar>& extra,
                                                                       const RunLimits& limits = {});

    // Formats a whole text with "vesk-tidy.pl" through a temporary file; keeps the text's
    // line-ending style (CRLF when it holds "\r\n" anywhere).
    std::expected<std::string, ToolchainError> format_text(std::string_view text) const;

    // Runs "vesk --lint -e TEXT" and reads the diagnostics from its standard error,
    // whatever its exit status. A text longer than one argument can hold is `ArgumentTooLong`.
    std::expected<std::vector<ParserDiagnostic>, ToolchainError> lint_text(std::string_view text) const;

    // Renders a file's documentation: "pod_parse -f markdown PATH", else "veskdoc.pl PATH".
    std::expected<ToolOutput, ToolchainError> render_docs(const std::filesystem::path& path) const;

    // The trimmed markdown of a file's POD; absent when the file has no POD command line
    // ("=pod" or "=head" at the start of a line), cannot be read, or renders to nothing.
    std::expected<std::optional<std::string>, ToolchainError> render_pod_markdown(
        const std::filesystem::path& path) const;

    // "veskprove PATH" for one test file, or for a distribution directory.
    std::expected<ToolOutput, ToolchainError> run_test_file(const std::filesystem::path& path) const;
    std::expected<ToolOutput, ToolchainError> run_workspace_tests(const std::filesystem::path& directory) const;

    // "veskbox verify PATH".
    std::expected<ToolOutput, ToolchainError> verify_distribution(const std::filesystem::path& directory) const;
};

// Runs a documentation renderer: the fixed arguments, then the file path. Gives the standard
// output (not trimmed) of a successful run; `DocumentationRun` when it cannot be started,
// `DocumentationFailed` (status, trimmed standard error) when it fails, and the limit's error
// when a limit ended it.
std::expected<std::string, ToolchainError> run_documentation_command(const std::filesystem::path& program,
                                                                     const std::vector<std::string>& fixed_arguments,
                                                                     const std::filesystem::path& path,
                                                                     const std::optional<EnvVar>& extra,
                                                                     const RunLimits& limits = {});

}  // namespace vesk::toolchain
