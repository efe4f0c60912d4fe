// The operations that run the external programs and read their output back.
#include <unistd.h>

#include "support/file_text.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"
#include "toolchain/process.hpp"
#include "toolchain/temporary_file.hpp"
#include "toolchain/text.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::toolchain {

namespace fs = std::filesystem;
using support::path_text;
using support::trim_unicode_white_space;
using support::utf8_lossy;

namespace {

// Only the start of each line is tested, so an indented "=pod" does not count. "=head1" and
// "=head2" match through the "=head" prefix, and so would any longer word beginning "=pod".
bool has_pod_command_line(std::string_view text) {
    for (std::string_view line : split_lines(text)) {
        if (line.starts_with("=pod") || line.starts_with("=head")) return true;
    }
    return false;
}

// This is given as the extra variable only to the veskdoc.pl runs below, so a program that sends
// its text through the pager writes it to the captured standard output instead.
EnvVar pager_cat() { return EnvVar{"PAGER", "cat"}; }

// The failure of a run that a limit or the interruption ended, naming the program by its file name.
ToolchainError ended_early(const fs::path& program, const ProcessOutput& finished, const RunLimits& limits) {
    // Only the file name goes into the message, so "/usr/local/bin/vesk" is named "vesk".
    std::string name = path_text(program.filename());
    switch (finished.end) {
        // A limit of 10000 ms gives "`vesk` did not finish within 10 s".
        case RunEnd::TimedOut: return ToolchainError::timed_out(std::move(name), describe_time_limit(limits.time_limit));
        case RunEnd::OutputTooLarge:
            // `stderr_too_large` picks the stream. A 16 MiB cap hit on standard error reads "wrote
            // more than 16 MiB to standard error".
            return ToolchainError::output_too_large(
                std::move(name), describe_byte_count(limits.output_limit) + " to standard " +
                                     (finished.stderr_too_large ? "error" : "output"));
        // Both of these fall through to the cancelled error below; `run_tool_with_env` calls this
        // only when the end is not `Exited`.
        case RunEnd::Interrupted:
        case RunEnd::Exited: break;
    }
    return ToolchainError::cancelled(std::move(name));
}

// A start failure becomes the caller's own kind of error; what a limit ended stays as it is.
std::unexpected<ToolchainError> rewrap_start_failure(ToolchainError error,
                                                     ToolchainError (*start_failure)(std::string, std::string)) {
    // Only `Run`, the start failure from `run_tool_with_env`, is rebuilt through the given factory
    // (such as `documentation_run` or `formatter_run`), keeping the path as subject and the I/O
    // text as detail. `TimedOut`, `OutputTooLarge` and `Cancelled` pass through unchanged.
    if (error.kind != ToolchainError::Kind::Run) return std::unexpected(std::move(error));
    return std::unexpected(start_failure(std::move(error.subject), std::move(error.detail)));
}

}  // namespace

// Whole seconds print as seconds: 5000 gives "5 s", 250 gives "250 ms", 1500 gives "1500 ms", and
// 0 gives "0 s".
std::string describe_time_limit(std::chrono::milliseconds limit) {
    const auto count = limit.count();
    if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
    return std::to_string(count) + " ms";
}

// The largest unit that divides exactly is used: 16777216 gives "16 MiB", 65536 gives "64 KiB" and
// 1000 gives "1000 bytes". Zero is kept out of both units so it reads "0 bytes".
std::string describe_byte_count(std::size_t bytes) {
    constexpr std::size_t kib = 1024;
    if (bytes != 0 && bytes % (kib * kib) == 0) return std::to_string(bytes / (kib * kib)) + " MiB";
    if (bytes != 0 && bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::expected<ToolOutput, ToolchainError> Toolchain::run_tool_with_env(const fs::path& program,
                                                                       const std::vector<std::string>& arguments,
                                                                       const std::optional<EnvVar>& extra,
                                                                       const RunLimits& limits) {
    // `apply_minimal_environment` sets up the child's environment, adding `extra` when one is
    // given, before anything is started.
    ChildCommand command{program, arguments, {}};
    apply_minimal_environment(command, extra);
    auto finished = run_process(command, limits);
    // A failure here means the process could not be started at all; the full program path becomes
    // the subject and the operating-system message the detail.
    if (!finished) return std::unexpected(ToolchainError::run(path_text(program), finished.error().message()));
    // A run that a limit or the interruption ended is an error rather than a `ToolOutput`, so
    // callers never receive partial output as if it were complete.
    if (finished->end != RunEnd::Exited) return std::unexpected(ended_early(program, *finished, limits));
    ToolOutput output;
    // The display command holds one slot for the program plus one per argument, each argument
    // decoded as UTF-8 with replacement.
    output.command.reserve(arguments.size() + 1);
    output.command.push_back(path_text(program));
    for (const std::string& argument : arguments) output.command.push_back(utf8_lossy(argument));
    output.status = std::move(finished->status);
    output.stdout = utf8_lossy(finished->stdout_bytes);
    output.stderr = utf8_lossy(finished->stderr_bytes);
    // A non-zero exit still returns a value here. Only callers such as `run_documentation_command`
    // and `format_text` turn `success == false` into an error.
    output.success = finished->success;
    return output;
}

std::expected<std::string, ToolchainError> run_documentation_command(const fs::path& program,
                                                                     const std::vector<std::string>& fixed_arguments,
                                                                     const fs::path& path,
                                                                     const std::optional<EnvVar>& extra,
                                                                     const RunLimits& limits) {
    // The fixed arguments are copied so the caller's vector stays unchanged. The path always comes
    // last, as in {"-f", "markdown", "/w/M.vkm"}.
    std::vector<std::string> arguments = fixed_arguments;
    arguments.push_back(path.native());
    auto output = Toolchain::run_tool_with_env(program, arguments, extra, limits);
    // A renderer that cannot be started becomes `DocumentationRun`; limit and cancellation errors
    // keep their own kinds.
    if (!output) return rewrap_start_failure(std::move(output.error()), &ToolchainError::documentation_run);
    if (!output->success) {
        // The subject is the status text, for example "exit status: 2", and the detail is standard
        // error with surrounding white space trimmed.
        return std::unexpected(
            ToolchainError::documentation_failed(output->status, std::string(trim_unicode_white_space(output->stderr))));
    }
    // The output is not trimmed here; `render_pod_markdown` trims it.
    return std::move(output->stdout);
}

std::expected<std::string, ToolchainError> Toolchain::format_text(std::string_view text) const {
    if (!vesk_tidy) return std::unexpected(ToolchainError::formatter_not_found());
    // The line-ending style is decided from the input before formatting: a single "\r\n" anywhere
    // makes the whole result CRLF.
    const bool crlf = text.find("\r\n") != std::string_view::npos;

    // The text goes through a new file at `formatter_input_path`; if writing fails, the error
    // names that path.
    const fs::path input = formatter_input_path();
    if (auto written = write_new_file(input, text); !written) {
        return std::unexpected(ToolchainError::formatter_input(path_text(input), written.error().message()));
    }
    // The input file is unlinked right after the run, whatever its outcome, so none of the error
    // returns below leaves it behind.
    auto output = run_tool_with_env(*vesk_tidy, {input.native()}, std::nullopt, limits.run_limits(limits.formatter));
    ::unlink(input.c_str());

    if (!output) return rewrap_start_failure(std::move(output.error()), &ToolchainError::formatter_run);
    if (!output->success) {
        return std::unexpected(
            ToolchainError::formatter_failed(output->status, std::string(trim_unicode_white_space(output->stderr))));
    }
    // All CRLF is first collapsed to LF and then each LF is expanded when `crlf` is set, so
    // formatter output already in CRLF does not become "\r\r\n". For example, "a\r\nb\n" turns
    // into "a\nb\n" and then "a\r\nb\r\n".
    std::string formatted = replace_all(output->stdout, "\r\n", "\n");
    if (crlf) formatted = replace_all(formatted, "\n", "\r\n");
    return formatted;
}

std::expected<std::vector<ParserDiagnostic>, ToolchainError> Toolchain::lint_text(std::string_view text) const {
    if (!runtime) return std::unexpected(ToolchainError::tool_not_found("vesk"));
    // The whole text is one command-line argument, so its size is checked against
    // `max_argument_bytes` before anything is spawned; the limit goes into the detail in decimal.
    if (const std::size_t most = max_argument_bytes(); text.size() > most) {
        return std::unexpected(ToolchainError::argument_too_long(path_text(runtime->filename()), std::to_string(most)));
    }
    auto output = run_tool_with_env(*runtime, {"--lint", "-e", std::string(text)}, std::nullopt,
                                    limits.run_limits(limits.runtime_parser));
    // Start failures and limit errors are returned as they are, with no rewrapping for lint.
    if (!output) return std::unexpected(std::move(output.error()));
    // The diagnostics come from standard error whether or not the run succeeded.
    return parse_runtime_diagnostics(output->stderr);
}

std::expected<ToolOutput, ToolchainError> Toolchain::render_docs(const fs::path& path) const {
    const RunLimits run_limits = limits.run_limits(limits.documentation);
    if (pod_parse) {
        auto output = run_tool_with_env(*pod_parse, {"-f", "markdown", path.native()}, std::nullopt, run_limits);
        // The pod_parse result is kept when it succeeded, or when there is no veskdoc to fall back
        // to; in that case even an unsuccessful `ToolOutput` is returned as a value.
        if (output && (output->success || !veskdoc)) return output;
        // A run that a limit ended failed like one that exited unsuccessfully; a cancelled one
        // ends the whole rendering.
        if (!output && output.error().ended_early() &&
            (!veskdoc || output.error().kind == ToolchainError::Kind::Cancelled)) {
            return output;
        }
    }
    // This point is reached when pod_parse is absent or when it failed with veskdoc present. It is
    // also reached when pod_parse could not be started, so without veskdoc that start failure is
    // reported as no renderer found.
    if (!veskdoc) return std::unexpected(ToolchainError::documentation_renderer_not_found());
    // The veskdoc output is returned whether or not it succeeded, as with pod_parse above.
    return run_tool_with_env(*veskdoc, {path.native()}, pager_cat(), run_limits);
}

std::expected<std::optional<std::string>, ToolchainError> Toolchain::render_pod_markdown(const fs::path& path) const {
    const std::optional<std::string> source = support::read_utf8_file(path);
    // An unreadable file, or one with no POD command line, gives an empty result rather than an
    // error, and no program runs.
    if (!source || !has_pod_command_line(*source)) return std::optional<std::string>();

    const RunLimits run_limits = limits.run_limits(limits.documentation);
    std::optional<std::string> rendered;
    if (pod_parse) {
        // This goes through `run_documentation_command`, so an unsuccessful exit is the error
        // `DocumentationFailed` here, not a returned `ToolOutput` as in `render_docs`.
        auto markdown = run_documentation_command(*pod_parse, {"-f", "markdown"}, path, std::nullopt, run_limits);
        if (markdown) {
            rendered = std::move(*markdown);
        } else if (!veskdoc || markdown.error().kind == ToolchainError::Kind::Cancelled) {
            return std::unexpected(std::move(markdown.error()));
        }
    }
    // A successful but empty pod_parse output still counts as rendered, so veskdoc is not tried;
    // the trim below turns that output into "no POD".
    if (!rendered) {
        if (!veskdoc) return std::unexpected(ToolchainError::documentation_renderer_not_found());
        auto markdown = run_documentation_command(*veskdoc, {}, path, pager_cat(), run_limits);
        if (!markdown) return std::unexpected(std::move(markdown.error()));
        rendered = std::move(*markdown);
    }
    // For example, "\n# NAME\n\n" becomes "# NAME", and output that is only white space gives an
    // empty result.
    const std::string_view trimmed = trim_unicode_white_space(*rendered);
    if (trimmed.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::string(trimmed));
}

// Both test operations run under the `commands` limit, ten minutes by default.
std::expected<ToolOutput, ToolchainError> Toolchain::run_test_file(const fs::path& path) const {
    if (!veskprove) return std::unexpected(ToolchainError::tool_not_found("veskprove"));
    return run_tool_with_env(*veskprove, {path.native()}, std::nullopt, limits.run_limits(limits.commands));
}

// The directory goes straight to `run_test_file`, so it uses the same program, limits and
// `ToolNotFound` error.
std::expected<ToolOutput, ToolchainError> Toolchain::run_workspace_tests(const fs::path& directory) const {
    return run_test_file(directory);
}

// This gives "veskbox verify DIR" under the `commands` limit; a missing veskbox is reported by its
// name.
std::expected<ToolOutput, ToolchainError> Toolchain::verify_distribution(const fs::path& directory) const {
    if (!veskbox) return std::unexpected(ToolchainError::tool_not_found("veskbox"));
    return run_tool_with_env(*veskbox, {"verify", directory.native()}, std::nullopt, limits.run_limits(limits.commands));
}

}  // namespace vesk::toolchain
