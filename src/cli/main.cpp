// vesk-lsp: the language server (`--stdio`), the toolchain report (`doctor`), a one-shot check of
// files (`check`), or a usage hint.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "lsp/wire/capabilities.hpp"
#include "cli/check.hpp"
#include "lsp/wire/error.hpp"
#include "lsp/server/server.hpp"
#include "toolchain/process.hpp"
#include "toolchain/toolchain.hpp"

namespace {

using vesk::lsp::Error;
using vesk::lsp::Result;

// Discovers the toolchain with the current directory as its only root and prints its doctor lines.
// It returns an error only when the current directory cannot be read.
Result<> run_doctor() {
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    if (error) return std::unexpected(Error("could not get current directory", error.message()));
    auto toolchain = vesk::toolchain::Toolchain::discover({current});
    for (const auto& line : toolchain.doctor_lines()) std::cout << line << '\n';
    std::cout.flush();
    return {};
}

// Maps a Result onto an exit status: 0 on success, else 1 after writing the formatted error report
// to standard error.
int finish(const Result<>& result) {
    if (result) return 0;
    std::cerr << vesk::lsp::format_error_report(result.error());
    return 1;
}

// Adds the `check` subcommand, which fills `options`.
CLI::App* add_check_command(CLI::App& app, vesk::lsp::CheckOptions& options) {
    CLI::App* check = app.add_subcommand(
        "check", "Print the diagnostics an editor would show for the VeskScript files under PATH and exit");
    check->add_option("PATH", options.paths,
                      "A file, or a directory walked as the server indexes a workspace root: its modules, inc, "
                      "scripts and tests directories and its vesk-distribution.json (default: the current "
                      "directory)");
    // With allow_extra_args(false) each --module-root takes exactly one DIR, so several roots need
    // the option repeated and a following word is left for PATH.
    check->add_option("--module-root", options.module_roots,
                      "Search DIR for modules too, as the moduleRoots setting does (repeatable; relative to the "
                      "current directory)")
        ->type_name("DIR")
        ->allow_extra_args(false);
    check->add_option("--format", options.format, "Report format: text (default), json or sarif (SARIF 2.1.0)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json", "sarif"}));
    check->add_option("--output", options.output, "Write the report to FILE (replaced whole) instead of standard output")
        ->type_name("FILE");
    check->add_option("--fail-on", options.fail_on,
                      "Exit with status 1 when a diagnostic at or above this severity is found: error (default), "
                      "warning, information, hint or never")
        ->type_name("SEVERITY")
        ->check(CLI::IsMember({"error", "warning", "information", "hint", "never"}));
    check->add_flag("--runtime-parser", options.runtime_parser,
                    "Also run the VeskScript runtime's own parser on every file (needs `vesk` on PATH)");
    // PositiveNumber rejects 0, so the default of 0, meaning one worker per core, comes only from
    // leaving the option out.
    check->add_option("-j,--jobs", options.jobs, "Parse on N threads (default: one per core)")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    check->footer(
        "The text report has one line per diagnostic, path:line:column: severity: message [source code], sorted "
        "by path and position; paths are relative to the current directory, lines and columns count from 1 and a "
        "column counts UTF-16 code units, as the editor protocol does (for ASCII text, characters). A summary line "
        "goes to standard error.\n"
        "Exit status: 0 when nothing at or above the --fail-on severity was found, 1 when something was, 2 for a "
        "command-line error, a PATH that does not exist or cannot be read, or a report that cannot be written.\n");
    return check;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string version_line = std::string(vesk::lsp::server_name) + " " + std::string(vesk::lsp::server_version);
    CLI::App app("VeskScript language server", std::string(vesk::lsp::server_name));
    app.set_version_flag("-V,--version", version_line);
    bool stdio = false;
    app.add_flag("--stdio", stdio)->disable_flag_override();
    auto* doctor = app.add_subcommand("doctor");
    vesk::lsp::CheckOptions check_options;
    auto* check = add_check_command(app, check_options);
    auto* help = app.add_subcommand("help", "Print this message");
    // One subcommand per command line: otherwise the parser would read a subcommand name after a
    // subcommand (`doctor doctor`, `doctor help`) as a second subcommand instead of an extra
    // argument.
    app.require_subcommand(0, 1);
    // `help` takes the name of a subcommand, whose help it then prints.
    std::string help_topic;
    // Only the three subcommand names are accepted, so `help foo` fails parsing with status 2
    // instead of falling back to the top-level help.
    help->add_option("command", help_topic)->check(CLI::IsMember({doctor->get_name(), check->get_name(), help->get_name()}));
    // The top-level help, whichever subcommand was parsed.
    auto top_help = [&app] { return app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal); };

    // A flag that takes no value: `--stdio=...` is a command-line error.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Arguments after "--" are positional, so a literal "--stdio=..." there is not treated as
        // the flag and is left to the parser.
        if (arg == "--") break;
        if (arg.starts_with("--stdio=")) {
            std::cerr << "error: unexpected value for --stdio, which takes none\n\n" << top_help();
            return 2;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // A help request made under the help subcommand prints the top-level help rather than the
        // help subcommand's own page.
        std::cout << (help->parsed() ? top_help() : app.help());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << version_line << '\n';
        return 0;
    } catch (const CLI::ParseError& error) {
        // Unknown options and failed IsMember or PositiveNumber checks all end here with status 2,
        // the status the check footer gives for a command-line error.
        std::cerr << "error: " << error.what() << "\n\n" << app.help();
        return 2;
    }

    try {
        // The help subcommand is answered and returns before kill_running_children_when_ended is
        // called. With no topic, or any topic other than doctor and check, it prints the top-level
        // help.
        if (help->parsed()) {
            if (help_topic == doctor->get_name()) {
                std::cout << doctor->help(app.get_name());
            } else if (help_topic == check->get_name()) {
                std::cout << check->help(app.get_name());
            } else {
                std::cout << top_help();
            }
            return 0;
        }
        // The modes that run toolchain programs (the server, the doctor asking the runtime for its
        // version, `check --runtime-parser`): a signal that ends the process ends them too.
        vesk::toolchain::kill_running_children_when_ended();
        // Subcommands are tested before --stdio, so a command line with both runs only the
        // subcommand.
        if (doctor->parsed()) return finish(run_doctor());
        // run_check returns its own 0, 1 or 2 status directly rather than going through finish.
        if (check->parsed()) return vesk::lsp::run_check(check_options);
        if (stdio) return finish(vesk::lsp::run_stdio());
        // Choosing no mode is not treated as a failure: the hint goes to standard error and the
        // exit status is 0.
        std::cerr << "Use --stdio to start the language server, or run `vesk-lsp doctor`.\n";
        return 0;
    } catch (const std::exception& error) {
        // An exception escaping any mode is wrapped in an Error and reported through finish, so it
        // exits with status 1.
        return finish(std::unexpected(Error(error.what())));
    }
}
