// The incremental refresh of the analyzer's store after files changed on disk: which events it
// can take, the files it reads again on the worker pool, and the module list and import
// diagnostics that depend on which files exist. Whatever it cannot take in step is left to a full
// rebuild, so that the store after a refresh is always the store a rebuild would make.
#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "analysis/analyzer.hpp"
#include "support/file_uri.hpp"
#include "analysis/project/source_files.hpp"
#include "support/parallel.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace vesk::analysis {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view metadata_file_name = "vesk-distribution.json";

bool strictly_below(const fs::path& path, const fs::path& directory) {
    return support::path_starts_with(path, directory) && !support::paths_equal(path, directory);
}

// Whether a walk of `directory` reaches `path`: every directory between them is a real directory,
// not a link (the walk enters no links below its start).
bool reached_by_walk(const fs::path& directory, const fs::path& path) {
    for (fs::path at = path.parent_path(); strictly_below(at, directory); at = at.parent_path()) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(at, error);
        if (error || !fs::is_directory(status)) return false;
    }
    return true;
}

// Whether a stored set of names or paths holds one that starts with `prefix`.
template <typename Ordered>
bool holds_below(const Ordered& ordered, const std::string& prefix) {
    const auto found = ordered.lower_bound(prefix);
    if (found == ordered.end()) return false;
    if constexpr (requires { found->first; }) {
        return std::string_view(found->first).starts_with(prefix);
    } else {
        return std::string_view(*found).starts_with(prefix);
    }
}

bool is_import_diagnostic(const Diagnostic& diagnostic) {
    return (diagnostic.source == "vesk-module" && diagnostic.code == "unresolved-import") ||
           (diagnostic.source == "vesk-package" && diagnostic.code == "missing-dependency");
}

// The diagnostics with their import checks replaced by `checked`, where the document's parse put
// them: after the syntax and duplicate diagnostics, before the undefined locals.
std::vector<Diagnostic> with_import_diagnostics(const std::vector<Diagnostic>& diagnostics,
                                                std::vector<Diagnostic> checked) {
    // Exactly the room the result takes, as the indexed document keeps it for good.
    const auto kept = std::ranges::count_if(diagnostics, [](const Diagnostic& diagnostic) { return !is_import_diagnostic(diagnostic); });
    std::vector<Diagnostic> result;
    result.reserve(checked.size() + static_cast<std::size_t>(kept));
    bool placed = false;
    for (const Diagnostic& diagnostic : diagnostics) {
        const bool imported = is_import_diagnostic(diagnostic);
        if (!placed && (imported || diagnostic.code == "undefined-local")) {
            result.insert(result.end(), std::make_move_iterator(checked.begin()), std::make_move_iterator(checked.end()));
            placed = true;
        }
        if (!imported) result.push_back(diagnostic);
    }
    if (!placed) result.insert(result.end(), std::make_move_iterator(checked.begin()), std::make_move_iterator(checked.end()));
    return result;
}

bool same_import_diagnostics(const std::vector<Diagnostic>& diagnostics, const std::vector<Diagnostic>& checked) {
    std::size_t at = 0;
    for (const Diagnostic& diagnostic : diagnostics) {
        if (!is_import_diagnostic(diagnostic)) continue;
        if (at >= checked.size() || !(checked[at] == diagnostic)) return false;
        ++at;
    }
    return at == checked.size();
}

}  // namespace

std::vector<fs::path> Analyzer::watched_directories() const {
    std::vector<fs::path> directories = workspace_.roots;
    for (const Distribution& distribution : workspace_.distributions) directories.push_back(distribution.root);
    for (const fs::path& module_root : workspace_.module_roots) {
        if (module_root.is_absolute()) directories.push_back(support::normalized_path(module_root));
    }
    support::sort_and_deduplicate_paths(directories);
    // Sorted by components, a directory comes right before everything inside it.
    std::vector<fs::path> outermost;
    for (fs::path& directory : directories) {
        if (outermost.empty() || !support::path_starts_with(directory, outermost.back())) {
            outermost.push_back(std::move(directory));
        }
    }
    return outermost;
}

bool Analyzer::plan_file_refresh(FileRefresh& refresh, const std::function<bool()>& pause) const {
    const std::vector<fs::path> watched = watched_directories();
    const std::vector<fs::path> indexed_directories = source_directories(workspace_, false);
    // Creating, deleting or replacing one of these (or a directory above one) changes what the
    // workspace is made of.
    std::vector<fs::path> anchors = workspace_.roots;
    anchors.insert(anchors.end(), workspace_.module_roots.begin(), workspace_.module_roots.end());
    anchors.insert(anchors.end(), indexed_directories.begin(), indexed_directories.end());
    for (const Distribution& distribution : workspace_.distributions) anchors.push_back(distribution.root);

    // Read again once, however often the events name it until it is read; a file already read
    // by this refresh is read again.
    const auto read_again = [&refresh](const fs::path& file) {
        if (refresh.pending_.contains(file.native())) return;
        refresh.pending_.emplace(file.native(), refresh.files.size());
        refresh.files.push_back(file);
    };
    // One event: false when it needs a rebuild.
    const auto plan = [&](const FileChange& change) {
        if (change.type != FileChangeType::created && change.type != FileChangeType::changed &&
            change.type != FileChangeType::deleted) {
            return false;
        }
        const fs::path path = support::normalized_path(change.path);
        if (!path.is_absolute() || !support::is_valid_utf8(path.native())) return false;
        if (path.filename() == metadata_file_name) return false;
        if (std::ranges::any_of(anchors, [&](const fs::path& anchor) { return support::path_starts_with(anchor, path); })) {
            return false;
        }
        if (std::ranges::none_of(watched, [&](const fs::path& directory) { return strictly_below(path, directory); })) {
            return false;
        }
        // A module root given relative to the working directory is walked from there.
        if (std::ranges::any_of(workspace_.module_roots, [&](const fs::path& module_root) {
                std::error_code error;
                return module_root.is_relative() && !module_root.empty() &&
                       support::path_starts_with(path, fs::absolute(module_root, error));
            })) {
            return false;
        }
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status)) return false;
        if (!fs::exists(status)) {
            // A deleted directory takes its files along, and clients need not name each of them.
            const std::string inside = path.native() + "/";
            if (holds_below(indexed_paths_, inside)) return false;
            for (const fs::path& module_root : workspace_.module_roots) {
                if (!strictly_below(path, module_root)) continue;
                const fs::path relative = path.lexically_relative(support::normalized_path(module_root));
                if (holds_below(workspace_.module_names, relative.generic_string() + "/")) return false;
            }
        }
        refresh.paths.push_back(path);

        const std::string extension = path.filename().extension().native();
        if (extension != ".vkm" && extension != ".vks" && !extension.empty()) return true;  // nothing reads it
        for (const fs::path& module_root : workspace_.module_roots) {
            if (module_root.is_relative()) continue;  // not below it, as checked above
            if (auto name = module_name_under_root(path, module_root)) refresh.modules.insert(std::move(*name));
        }
        const bool indexed_before = indexed_paths_.contains(path.native());
        const bool indexed_directory = std::ranges::any_of(indexed_directories, [&](const fs::path& directory) {
            return strictly_below(path, directory) && reached_by_walk(directory, path);
        });
        if (indexed_before || indexed_directory) read_again(path);
        // Indexed links to this file see it change too.
        const std::optional<std::string> uri =
            fs::exists(status) ? support::path_to_uri(path) : support::file_uri(fs::weakly_canonical(path, error));
        if (!uri) return true;
        const auto linked = indexed_path_counts_.find(*uri);
        if (linked == indexed_path_counts_.end()) return true;
        const auto own = indexed_paths_.find(path.native());
        if (linked->second == 1 && own != indexed_paths_.end() && own->second == *uri) return true;
        for (const auto& [walked, walked_uri] : indexed_paths_) {
            if (walked_uri == *uri) read_again(walked);
        }
        return true;
    };

    while (!refresh.unplanned_.empty()) {
        if (!plan(refresh.unplanned_.front())) return false;
        refresh.unplanned_.pop_front();
        if (pause && pause()) break;
    }
    return true;
}

void Analyzer::refresh_files(FileRefresh& refresh, std::size_t count, const std::function<bool()>& pause) {
    if (refresh.read_.empty()) read_refresh_files(refresh, count, pause);
    // Stored in order until `pause` asks to stop, one at least; the rest waits for the next call.
    for (bool first = true; !refresh.read_.empty() && (first || !pause || !pause()); first = false) {
        FileRefresh::ReadFile& read = refresh.read_.front();
        std::string path = refresh.files[refresh.done].native();
        if (read.document) {
            store_indexed(std::move(path), std::move(read.uri), std::move(*read.document));
        } else {
            release_indexed(path);
        }
        refresh.read_.pop_front();
        ++refresh.done;
    }
}

void Analyzer::read_refresh_files(FileRefresh& refresh, std::size_t count, const std::function<bool()>& pause) const {
    const std::size_t begin = std::min(refresh.done, refresh.files.size());
    const std::size_t available = std::min(count, refresh.files.size() - begin);
    std::vector<FileRefresh::ReadFile> read(available);
    const Workspace& workspace = workspace_;
    // Each worker takes the next file until none is left or `pause` asks to stop; the files taken
    // are always the first ones, and each is finished.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> paused{false};
    const std::size_t workers = std::min(available, support::worker_count(available));
    support::for_each_index_in_parallel(workers, workers, [&](std::size_t) {
        while (!paused.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= available) return;
            const fs::path& path = refresh.files[begin + i];
            if (IndexableText text = indexable_text(path, workspace.max_source_bytes)) {
                if (std::optional<std::string> uri = support::path_to_uri(path)) {
                    Document document = parse_workspace_document(workspace, *uri, std::move(*text));
                    document.keep_closed();
                    read[i] = {std::move(*uri), std::move(document)};
                }
            }
            if (pause && pause()) paused.store(true, std::memory_order_relaxed);
        }
    });
    const std::size_t taken = std::min(next.load(), available);
    for (std::size_t i = 0; i < taken; ++i) {
        // Read now: an event naming it from here on reads it again.
        refresh.pending_.erase(refresh.files[begin + i].native());
        refresh.read_.push_back(std::move(read[i]));
    }
}

std::vector<std::string> Analyzer::finish_file_refresh(const FileRefresh& refresh) {
    // The module list holds the ".vkm" files a walk of the module roots finds.
    for (const std::string& name : refresh.modules) {
        const bool present = std::ranges::any_of(workspace_.module_roots, [&](const fs::path& module_root) {
            if (module_root.empty()) return false;  // a walk of it finds nothing
            const fs::path file = module_root / (name + ".vkm");
            std::error_code error;
            return fs::is_regular_file(file, error) && reached_by_walk(module_root, file);
        });
        if (present) {
            workspace_.module_names.insert(name);
        } else {
            workspace_.module_names.erase(name);
        }
    }

    // An open document's file may have come or gone.
    std::unordered_set<std::string> named;
    for (const fs::path& path : refresh.paths) named.insert(path.native());
    for (const auto& [uri, document] : documents_) {
        const auto path = support::uri_to_path(uri);
        if (!path || !named.contains(support::normalized_path(*path).native())) continue;
        if (auto canonical = canonical_path_of_uri(uri)) {
            open_canonical_paths_.insert_or_assign(uri, std::move(*canonical));
        } else {
            open_canonical_paths_.erase(uri);
        }
    }

    // Imports of a module that came or went may resolve differently now.
    const auto imports_affected = [&](const Document& document) {
        return std::ranges::any_of(document.imports,
                                   [&](const Import& import) { return refresh.modules.contains(import.module); });
    };
    if (refresh.modules.empty()) return {};
    for (auto& [uri, document] : workspace_documents_) {
        if (!imports_affected(document)) continue;
        std::vector<Diagnostic> checked = workspace_import_diagnostics(workspace_, document);
        if (same_import_diagnostics(document.diagnostics, checked)) continue;
        document.diagnostics = with_import_diagnostics(document.diagnostics, std::move(checked));
    }
    std::vector<std::string> changed_open;
    for (const auto& [uri, document] : documents_) {
        if (!imports_affected(document)) continue;
        if (!same_import_diagnostics(document.diagnostics, workspace_import_diagnostics(workspace_, document))) {
            changed_open.push_back(uri);
        }
    }
    return changed_open;
}

}  // namespace vesk::analysis
