/*
 * Finds the vesk runtime and its helper programs and collects the module directories the server
 * uses. CandidatePaths gathers program directories (PATH entries, then ~/.vesk/bin, then
 * /usr/local/bin) and installed-module candidates from an environment. Toolchain::discover_with
 * searches those directories for each program, runs "vesk -V" and reads the version and search
 * paths from it with RuntimeInfo::parse. Given a previous Toolchain, it reuses the stored answer
 * while the runtime's file looks unchanged. doctor_lines renders the result as one "label: value"
 * line per item.
 */
#include "toolchain/toolchain.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "support/module_directories.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"
#include "toolchain/process.hpp"
#include "toolchain/text.hpp"

namespace vesk::toolchain {

namespace fs = std::filesystem;

namespace {

// Later paths equal component by component to an earlier one removed ("/a//b/" and "/a/./b"
// equal "/a/b").
std::vector<fs::path> without_duplicate_paths(std::vector<fs::path> paths) {
    support::remove_repeated_paths(paths);
    return paths;
}

bool is_existing_directory(const fs::path& path) {
    std::error_code error;
    // Uses the error_code overload, so a missing or unreadable path counts as no directory instead
    // of throwing.
    return fs::is_directory(path, error);
}

std::vector<fs::path> existing_directories(const std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    for (const fs::path& path : paths) {
        if (is_existing_directory(path)) kept.push_back(path);
    }
    return kept;
}

bool is_header_line(std::string_view trimmed) {
    // Compared after trimming, so indentation around either header does not matter.
    return trimmed == "lib search paths:" || trimmed == "module search paths:";
}

std::string value_line(std::string_view label, const std::optional<std::string>& value) {
    return std::string(label) + ": " + (value ? *value : std::string("not found"));
}

std::string path_line(std::string_view label, const std::optional<fs::path>& path) {
    return value_line(label, path ? std::optional<std::string>(support::path_text(*path)) : std::nullopt);
}

}  // namespace

CandidatePaths CandidatePaths::from_environment(const support::EnvironmentLookup& environment) {
    std::vector<fs::path> dirs;
    // PATH entries come first and keep their order, so a program on PATH wins over one in the
    // fixed directories appended after it.
    if (auto path = environment("PATH")) {
        for (std::string& entry : support::split_path_list(*path)) dirs.emplace_back(std::move(entry));
    }
    if (auto home = environment("HOME")) dirs.push_back(fs::path(*home) / ".vesk" / "bin");
    dirs.emplace_back("/usr/local/bin");
    return CandidatePaths{without_duplicate_paths(std::move(dirs)),
                          support::default_installed_module_dirs(environment)};
}

std::optional<fs::path> CandidatePaths::find(std::string_view name) const {
    for (const fs::path& dir : bin_dirs) {
        fs::path candidate = dir / name;
        struct stat info {};
        // stat follows links, so a link to an executable file counts. A missing entry, or one with
        // no execute bit for anyone, is passed over and the search goes on to the next directory.
        if (::stat(candidate.c_str(), &info) != 0) continue;
        if (S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return candidate;
    }
    return std::nullopt;
}

RuntimeInfo RuntimeInfo::parse(std::string_view output) {
    RuntimeInfo info;
    std::vector<fs::path> paths;
    bool in_section = false;
    for (std::string_view line : split_lines(output)) {
        const std::string_view trimmed = support::trim_unicode_white_space(line);
        // The first non-blank line is taken as the version, whatever it says.
        if (!info.version && !trimmed.empty()) info.version = std::string(trimmed);
        if (is_header_line(trimmed)) {
            in_section = true;
            continue;
        }
        if (!in_section) continue;
        if (trimmed.empty()) {
            // Blank lines right after a header are skipped; a blank line ends the section once it
            // holds paths.
            if (!paths.empty()) break;
            continue;
        }
        // Paths must be indented, and the first unindented line ends the section: "module search
        // paths:\n  /a\n  /b\nother" yields /a and /b.
        if (!line.starts_with(' ') && !line.starts_with('\t')) break;
        paths.emplace_back(std::string(trimmed));
    }
    info.module_search_paths = without_duplicate_paths(existing_directories(paths));
    return info;
}

namespace {

// The file a program path names (links followed), as far as telling a changed file apart goes.
std::optional<RuntimeAnswer> examined_runtime(const fs::path& program) {
    struct stat info {};
    // A program that cannot be stat'ed gives no answer. It is then run on every discovery, and its
    // output is never stored for reuse.
    if (::stat(program.c_str(), &info) != 0) return std::nullopt;
    return RuntimeAnswer{.program = program,
                         .device = static_cast<std::uintmax_t>(info.st_dev),
                         .inode = static_cast<std::uintmax_t>(info.st_ino),
                         .size = static_cast<std::uintmax_t>(info.st_size),
                         .modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec),
                         .modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                         .output = std::nullopt};
}

bool same_file(const RuntimeAnswer& a, const RuntimeAnswer& b) {
    return a.program == b.program && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_seconds == b.modified_seconds && a.modified_nanoseconds == b.modified_nanoseconds;
}

}  // namespace

Toolchain Toolchain::discover(const std::vector<fs::path>& /*roots*/) {
    return discover_with(support::process_environment());
}

Toolchain Toolchain::discover_again(const std::vector<fs::path>& /*roots*/, const Toolchain& previous) {
    return discover_with(support::process_environment(), &previous);
}

Toolchain Toolchain::discover_with(const support::EnvironmentLookup& environment, const Toolchain* previous) {
    const CandidatePaths candidates = CandidatePaths::from_environment(environment);
    const std::vector<fs::path> installed_candidates = without_duplicate_paths(candidates.module_dirs);

    Toolchain toolchain;
    toolchain.runtime = candidates.find("vesk");

    std::optional<RuntimeInfo> info;
    if (toolchain.runtime) {
        std::optional<RuntimeAnswer> answer = examined_runtime(*toolchain.runtime);
        // When the file is unchanged, its earlier output is copied even if there was none because
        // that run failed. The runtime is then not run again until its file changes.
        const RuntimeAnswer* earlier = previous && previous->runtime_answer ? &*previous->runtime_answer : nullptr;
        if (answer && earlier && same_file(*answer, *earlier)) {
            answer->output = earlier->output;
        } else {
            ChildCommand command{*toolchain.runtime, {"-V"}, {}};
            apply_minimal_environment(command, std::nullopt, environment);
            const auto output = run_process(command);
            // Output is kept only from a run that exited with code 0. Any other run leaves info
            // empty, and the module roots then come from the environment.
            if (output && output->success) {
                std::string text = support::utf8_lossy(output->stdout_bytes);
                info = RuntimeInfo::parse(text);
                if (answer) answer->output = std::move(text);
            }
        }
        // The answer is read again each time, as the search paths it names may have come or gone.
        if (answer && answer->output && !info) info = RuntimeInfo::parse(*answer->output);
        toolchain.runtime_answer = std::move(answer);
    }
    if (info) toolchain.runtime_version = info->version;

    std::optional<fs::path> stdlib;
    // A VESK_STDLIB that is not an existing directory leaves stdlib_dir empty.
    if (auto value = environment("VESK_STDLIB"); value && is_existing_directory(*value)) stdlib = fs::path(*value);

    // The runtime's list is used only when at least one of its paths survived as an existing
    // directory.
    if (info && !info->module_search_paths.empty()) {
        toolchain.module_search_paths = info->module_search_paths;
    } else {
        // "VESKLIB", the installed-module directories and "VESK_STDLIB", as the workspace's
        // default module roots; a "VESK_STDLIB" that is no directory falls to the filter.
        toolchain.module_search_paths =
            existing_directories(without_duplicate_paths(support::default_module_roots(environment)));
    }

    toolchain.vesk_tidy = candidates.find("vesk-tidy.pl");
    toolchain.pod_parse = candidates.find("pod_parse");
    toolchain.veskdoc = candidates.find("veskdoc.pl");
    toolchain.veskprove = candidates.find("veskprove");
    toolchain.veskbox = candidates.find("veskbox");
    toolchain.stdlib_dir = stdlib;
    toolchain.installed_module_dirs = existing_directories(installed_candidates);
    return toolchain;
}

std::string format_paths(std::string_view label, const std::vector<fs::path>& paths) {
    std::string line = std::string(label) + ": ";
    // An empty list reads like a missing program, "installed modules: not found"; otherwise the
    // paths are joined by ", ".
    if (paths.empty()) return line + "not found";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) line += ", ";
        line += support::path_text(paths[i]);
    }
    return line;
}

std::vector<std::string> Toolchain::doctor_lines() const {
    // Fixed order, one line per item; a missing program or version reads "not found".
    return {
        path_line("vesk", runtime),
        value_line("vesk version", runtime_version),
        path_line("vesk-tidy.pl", vesk_tidy),
        path_line("pod_parse", pod_parse),
        path_line("veskdoc.pl", veskdoc),
        path_line("veskprove", veskprove),
        path_line("veskbox", veskbox),
        format_paths("module search paths", module_search_paths),
        path_line("VESK_STDLIB", stdlib_dir),
        format_paths("installed modules", installed_module_dirs),
    };
}

}  // namespace vesk::toolchain
