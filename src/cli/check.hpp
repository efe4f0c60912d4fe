// `vesk-lsp check`: the diagnostics the server publishes for the files of a project, checked once
// from the command line, as text, JSON or SARIF, with an exit status for CI jobs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vesk::lsp {

// What the `check` command line asks for.
struct CheckOptions {
    std::vector<std::string> paths;         // files and directories; the current directory when empty
    std::vector<std::string> module_roots;  // added as the "moduleRoots" setting adds them
    std::string format = "text";            // text, json or sarif
    std::string output;                     // standard output when empty
    std::string fail_on = "error";          // error, warning, information, hint or never
    bool runtime_parser = false;
    std::size_t jobs = 0;  // 0: one per core
};

// Runs the check; the exit status: 0 clean, 1 a diagnostic at or above the failing severity,
// 2 a path that does not exist or cannot be read, or a report that cannot be written.
int run_check(const CheckOptions& options);

}  // namespace vesk::lsp
