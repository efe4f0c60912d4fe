#include "cli/check.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/analyzer.hpp"
#include "analysis/project/distribution_metadata.hpp"
#include "support/file_uri.hpp"
#include "analysis/project/source_files.hpp"
#include "cli/check_report.hpp"
#include "lsp/server/conversions.hpp"
#include "lsp/server/document_diagnostics.hpp"
#include "lsp/server/settings.hpp"
#include "lsp/server/text_document.hpp"
#include "support/file_text.hpp"
#include "support/parallel.hpp"
#include "support/paths.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

namespace {

namespace fs = std::filesystem;

constexpr int exit_clean = 0;
constexpr int exit_findings = 1;
constexpr int exit_failure = 2;

// The severities `--fail-on` can name, most severe first; "never" names none.
constexpr std::string_view failing_severity_names[] = {"error", "warning", "information", "hint"};

// Reports a failure of the check itself and gives its exit status.
int check_failed(const std::string& message) {
    std::cerr << "vesk-lsp check: " << message << '\n';
    return exit_failure;
}

// How a file to check was found.
enum class Origin : std::uint8_t {
    Walked,    // below a source directory: checked when workspace indexing would read it
    Metadata,  // a distribution metadata file
    Named,     // given on the command line: classified as an editor's file would be
};

struct Candidate {
    fs::path path;  // absolute, below a canonical root
    fs::path relative;  // below its source directory (walked files)
    fs::directory_entry entry;
    Origin origin = Origin::Named;
    std::string shown;  // the path as reported
};

struct Outcome {
    std::optional<std::string> canonical;  // the file's canonical path, when it has one
    bool checked = false;
    std::string uri;
    std::vector<Diagnostic> diagnostics;
    std::optional<std::string> unreadable;       // a named file that could not be read
    bool too_large = false;                      // skipped: larger than the size limit
    std::optional<std::string> runtime_failure;  // the runtime parser's error
};

// The checked file's path as shown: relative to the current directory when below it.
std::string shown_path(const fs::path& path, const fs::path& current) {
    if (support::path_starts_with(path, current)) {
        fs::path relative = path.lexically_relative(current);
        if (!relative.empty() && relative != ".") return support::path_text(relative);
    }
    return support::path_text(path);
}

bool is_metadata_file(const fs::path& path) {
    std::error_code error;
    return path.filename() == analysis::distribution_metadata_file_name && fs::is_regular_file(path, error);
}

// A file to check and what checking it found.
struct CheckedItem {
    Candidate candidate;
    Outcome outcome;
};

// The total (which grows while the directories are walked) and the files done, shown on standard
// error while the check runs when that is a terminal and the run has lasted half a second;
// cleared at the end.
class ProgressLine {
public:
    ProgressLine(const std::atomic<std::size_t>& total, const std::atomic<std::size_t>& done) {
        if (::isatty(STDERR_FILENO) == 0) return;
        thread_ = std::jthread([this, &total, &done](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
            while (!stop.stop_requested()) {
                std::fprintf(stderr, "\rchecking: %zu of %zu files", done.load(std::memory_order_relaxed),
                             total.load(std::memory_order_relaxed));
                std::fflush(stderr);
                shown_ = true;
                wake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
            }
        });
    }
    ~ProgressLine() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    bool shown_ = false;  // written by the thread, read after it has been joined
    std::jthread thread_;
};

// Writes `text` to a temporary file beside `path` and renames it over `path`, so that the file
// holds either its former content or the whole report.
std::optional<std::string> write_whole_file(const fs::path& path, const std::string& text) {
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temporary = (directory / ("." + path.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return std::error_code(errno, std::generic_category()).message();
    const auto failed = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::error_code(error, std::generic_category()).message();
    };
    // The permissions of a file created the ordinary way.
    const ::mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return failed(errno);
    std::string_view rest = text;
    while (!rest.empty()) {
        const ::ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failed(errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::error_code(error, std::generic_category()).message();
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::error_code(error, std::generic_category()).message();
    }
    return std::nullopt;
}

}  // namespace

int run_check(const CheckOptions& options) {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error) return check_failed("could not get current directory: " + error.message());

    // The workspace roots: each directory given, and the directory of each file given.
    std::vector<fs::path> directories;  // given directories, canonical
    std::vector<Candidate> candidates;
    Paths roots;
    for (const std::string& given : options.paths.empty() ? std::vector<std::string>{"."} : options.paths) {
        const fs::path path(given);
        const fs::file_status status = fs::status(path, error);
        if (error) return check_failed(given + ": " + error.message());
        if (!fs::exists(status)) return check_failed(given + ": no such file or directory");
        const fs::path canonical = fs::canonical(path, error);
        if (error) return check_failed(given + ": " + error.message());
        if (fs::is_directory(status)) {
            if (fs::directory_iterator(canonical, error); error) return check_failed(given + ": " + error.message());
            directories.push_back(canonical);
            roots.push_back(canonical);
            const fs::path metadata = canonical / analysis::distribution_metadata_file_name;
            if (is_metadata_file(metadata)) candidates.push_back({metadata, {}, {}, Origin::Metadata, {}});
        } else {
            const fs::path named = fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), error) /
                                   path.filename();
            if (error) return check_failed(given + ": " + error.message());
            roots.push_back(named.parent_path());
            candidates.push_back({named, {}, {}, Origin::Named, {}});
        }
    }
    roots = normalize_roots(std::move(roots));

    // Module roots, resolution and distributions exactly as the server builds them for these roots.
    RawServerSettings raw_settings;
    for (const std::string& root : options.module_roots) raw_settings.module_roots.push_back((current / root).native());
    const ServerSettings settings = raw_settings.resolve(roots);
    const toolchain::Toolchain toolchain = toolchain::Toolchain::discover(roots);
    if (options.runtime_parser && !toolchain.runtime) {
        return check_failed("--runtime-parser: the VeskScript runtime `vesk` was not found");
    }
    const analysis::Workspace workspace =
        analysis::Workspace::with_module_roots(roots, configured_module_roots(settings, toolchain));

    // Each file is read, parsed and collected on every core as soon as the walk has found it, and
    // fills only its own item. Given files come first, then the directories' files, walked as
    // workspace indexing walks them (of a distribution above a given directory only what lies
    // below that directory).
    std::deque<CheckedItem> items;
    std::atomic<std::size_t> total{0};
    std::atomic<std::size_t> done{0};
    const DiagnosticGroups groups{.toolchain_notes = false, .runtime_parser = options.runtime_parser};
    const auto produce = [&](const auto& add) {
        const auto found = [&](Candidate candidate) {
            add(CheckedItem{std::move(candidate), {}});
            total.fetch_add(1, std::memory_order_relaxed);
        };
        for (Candidate& candidate : candidates) found(std::move(candidate));
        analysis::walk_source_directories(workspace, [&](const fs::directory_entry& entry, const fs::path& relative) {
            const bool below = std::ranges::any_of(directories, [&](const fs::path& directory) {
                return support::path_starts_with(entry.path(), directory);
            });
            if (!below) return;
            const Origin origin = is_metadata_file(entry.path()) ? Origin::Metadata : Origin::Walked;
            found(Candidate{entry.path(), relative, entry, origin, {}});
        });
    };
    const auto check_file = [&](CheckedItem& item) {
        const Candidate& candidate = item.candidate;
        Outcome& outcome = item.outcome;
        std::error_code canonical_error;
        fs::path canonical = fs::canonical(candidate.path, canonical_error);
        if (!canonical_error && !canonical.empty()) outcome.canonical = std::move(canonical).native();
        std::optional<std::string> text;
        if (candidate.origin == Origin::Walked) {
            analysis::IndexableText found = analysis::indexable_text(candidate.entry, candidate.relative,
                                                                     workspace.max_source_bytes);
            if (found) text = std::move(*found);
            outcome.too_large = !found && found.error() == analysis::NotIndexed::TooLarge;
        } else {
            auto found = support::read_text_file(candidate.path, workspace.max_source_bytes);
            if (found) text = std::move(*found);
            outcome.too_large = !found && found.error() == support::FileReadError::TooLarge;
        }
        std::optional<std::string> uri =
            outcome.canonical ? support::file_uri(*outcome.canonical) : std::nullopt;
        if (!text || !uri) {
            if (candidate.origin == Origin::Named && !outcome.too_large) {
                outcome.unreadable = "cannot be read as UTF-8 text";
            }
            done.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        const DocumentKind kind = candidate.origin == Origin::Metadata ? DocumentKind::DistributionMetadata
                                  : candidate.origin == Origin::Walked
                                      ? DocumentKind::Script
                                      : classify_document_with_language(*uri, "", *text);
        std::vector<analysis::Diagnostic> diagnostics;
        if (is_vesk_source(kind)) {
            analysis::Document document = analysis::parse_workspace_document(workspace, *uri, std::move(*text));
            std::optional<toolchain::ToolchainError> failure;
            diagnostics = source_document_diagnostics(toolchain, *uri, document.text, std::move(document.diagnostics),
                                                      groups, &failure);
            if (failure) outcome.runtime_failure = failure->message();
        } else if (kind == DocumentKind::DistributionMetadata) {
            diagnostics = metadata_document_diagnostics(toolchain, *text, groups);
        }
        outcome.checked = true;
        outcome.uri = std::move(*uri);
        outcome.diagnostics.reserve(diagnostics.size());
        for (const auto& diagnostic : diagnostics) outcome.diagnostics.push_back(to_diagnostic(diagnostic));
        done.fetch_add(1, std::memory_order_relaxed);
    };
    {
        const ProgressLine progress(total, done);
        // One per core: how many files there are is known only once the walk is over.
        const std::size_t workers =
            options.jobs > 0 ? options.jobs : support::worker_count(std::numeric_limits<std::size_t>::max());
        support::for_each_produced_in_parallel(items, workers, produce, check_file);
    }

    // Each file once (the first of those naming one file through links or overlapping paths), in
    // path order.
    for (CheckedItem& item : items) item.candidate.shown = shown_path(item.candidate.path, current);
    std::vector<CheckedItem*> ordered;
    ordered.reserve(items.size());
    for (CheckedItem& item : items) ordered.push_back(&item);
    std::ranges::stable_sort(ordered, {}, [](const CheckedItem* item) -> const std::string& { return item->candidate.shown; });
    std::set<std::string> seen;
    std::erase_if(ordered, [&](const CheckedItem* item) {
        return !seen.insert(item->outcome.canonical.value_or(item->candidate.path.native())).second;
    });

    std::vector<CheckedFile> files;
    for (CheckedItem* item : ordered) {
        Outcome& outcome = item->outcome;
        const std::string shown = printable_name(item->candidate.shown);
        if (outcome.unreadable) return check_failed(shown + ": " + *outcome.unreadable);
        if (outcome.too_large) {
            std::cerr << "vesk-lsp check: " << shown << ": skipped: larger than the limit of "
                      << support::describe_size(workspace.max_source_bytes) << '\n';
        }
        if (outcome.runtime_failure) {
            std::cerr << "vesk-lsp check: " << shown << ": the runtime parser did not run: " << *outcome.runtime_failure
                      << '\n';
        }
        if (outcome.checked) {
            files.push_back({std::move(item->candidate.shown), std::move(outcome.uri), std::move(outcome.diagnostics)});
        }
    }

    std::string report;
    if (options.format == "json") {
        report = json_report(files);
    } else if (options.format == "sarif") {
        report = sarif_report(files, support::path_to_uri(current).value_or("file:///") + "/");
    } else {
        report = text_report(files);
    }
    if (options.output.empty()) {
        std::cout << report << std::flush;
        if (!std::cout) return check_failed("could not write the report to standard output");
    } else if (auto failed = write_whole_file(options.output, report)) {
        return check_failed("could not write " + options.output + ": " + *failed);
    }

    const SeverityCounts counts = count_severities(files);
    std::cerr << summary_line(files.size(), counts) << '\n';
    // Every severity up to the one named fails the check.
    const auto named = std::ranges::find(failing_severity_names, options.fail_on);
    if (named == std::end(failing_severity_names)) return exit_clean;
    const auto last = static_cast<std::size_t>(named - std::begin(failing_severity_names));
    for (std::size_t severity = 0; severity <= last; ++severity) {
        if (counts[severity] > 0) return exit_findings;
    }
    return exit_clean;
}

}  // namespace vesk::lsp
