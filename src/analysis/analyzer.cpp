#include "analysis/analyzer.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "analysis/directory_walk.hpp"
#include "support/file_uri.hpp"
#include "analysis/undefined_locals.hpp"
#include "support/file_text.hpp"
#include "support/parallel.hpp"
#include "support/paths.hpp"

namespace vesk::analysis {

namespace fs = std::filesystem;

namespace {

// The directories below each root (and below its distribution root) that hold source files.
constexpr std::string_view source_directory_names[] = {"modules", "inc", "scripts", "tests"};

std::vector<fs::path> source_directories(const Workspace& workspace) {
    std::vector<fs::path> candidates;
    for (const fs::path& root : workspace.roots) {
        for (const std::string_view name : source_directory_names) candidates.push_back(root / name);
        if (const auto distribution = find_distribution_root(root)) {
            for (const std::string_view name : source_directory_names) candidates.push_back(*distribution / name);
        }
    }
    std::erase_if(candidates, [](const fs::path& candidate) {
        std::error_code error;
        return !fs::is_directory(candidate, error);
    });
    support::remove_repeated_paths(candidates);
    return candidates;
}

// An extension-less script names the VeskScript runtime on its "#!" line.
bool is_vesk_shebang_script(std::string_view text) {
    std::string_view first_line = text.substr(0, text.find('\n'));
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);
    return first_line.size() >= 2 && first_line.starts_with("#!") && first_line.find("vesk") != std::string_view::npos;
}

// The text of a file the index should hold: a module or script by its extension, or an
// extension-less VeskScript script.
std::optional<std::string> indexable_text(const fs::directory_entry& entry, const fs::path& relative) {
    const fs::path extension = relative.extension();
    const bool by_extension = extension.native() == ".vkm" || extension.native() == ".vks";
    if (!by_extension && !extension.empty()) return std::nullopt;
    std::error_code error;
    if (!entry.is_regular_file(error) || error) return std::nullopt;
    std::optional<std::string> text = support::read_utf8_file(entry.path());
    if (!text || (!by_extension && !is_vesk_shebang_script(*text))) return std::nullopt;
    return text;
}

std::optional<std::string> canonical_path_of_uri(std::string_view uri) {
    const auto path = support::uri_to_path(uri);
    if (!path) return std::nullopt;
    std::error_code error;
    fs::path canonical = fs::canonical(*path, error);
    if (error) return std::nullopt;
    return std::move(canonical).native();
}

}  // namespace

Document parse_workspace_document(const Workspace& workspace, std::string uri, std::string text, ParseStart start) {
    const auto further = [&workspace](const Document& document) {
        std::vector<Diagnostic> found;
        for (const Import& import : document.imports) {
            if (!import.try_range && !workspace.resolve_module_path(import.module)) {
                found.push_back(workspace.unresolved_import_diagnostic(import));
            }
        }
        for (const Import& import : document.imports) {
            if (auto diagnostic = workspace.missing_dependency_diagnostic(document.uri, import)) {
                found.push_back(std::move(*diagnostic));
            }
        }
        // Undefined names are only reported when every name in scope is known: not after a syntax
        // error, and not when a wildcard import brings in names nobody listed.
        const bool has_syntax_error = std::ranges::any_of(
            document.diagnostics, [](const Diagnostic& diagnostic) { return diagnostic.source == syntax_source; });
        if (!has_syntax_error && !document.has_wildcard_import()) {
            std::vector<Diagnostic> undefined = undefined_local_diagnostics(document);
            found.insert(found.end(), std::make_move_iterator(undefined.begin()),
                         std::make_move_iterator(undefined.end()));
        }
        return found;
    };
    return Document::parse(std::move(uri), std::move(text), further, std::move(start));
}

Analyzer Analyzer::with_module_roots(std::vector<fs::path> roots, std::vector<fs::path> module_roots) {
    Analyzer analyzer;
    analyzer.workspace_ = Workspace::with_module_roots(std::move(roots), std::move(module_roots));

    // The files to index, in walk order.
    struct Source {
        std::string uri;
        std::string text;
    };
    std::vector<Source> sources;
    for (const fs::path& directory : source_directories(analyzer.workspace_)) {
        walk_directory_tree(directory, [&](const fs::directory_entry& entry, const fs::path& relative) {
            std::optional<std::string> text = indexable_text(entry, relative);
            if (!text) return;
            std::optional<std::string> uri = support::path_to_uri(entry.path());
            if (!uri) return;
            sources.push_back(Source{std::move(*uri), std::move(*text)});
        });
    }

    // Documents are independent until they enter the store: parse and collect them on every
    // core, each keeping only its facts (closed files need no tree at hand).
    std::vector<std::optional<Document>> parsed(sources.size());
    const Workspace& workspace = analyzer.workspace_;
    support::for_each_index_in_parallel(sources.size(), support::worker_count(sources.size()), [&](std::size_t i) {
        Document document = parse_workspace_document(workspace, sources[i].uri, std::move(sources[i].text));
        document.tree = {};
        parsed[i] = std::move(document);
    });

    // Stored in walk order, exactly as one file after the other: a later file with the same URI
    // replaces an earlier one.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::string& uri = sources[i].uri;
        // The URI is made from the canonical path, so that path is the document's canonical path.
        if (auto path = support::uri_to_path(uri)) {
            analyzer.indexed_canonical_paths_.insert_or_assign(uri, std::move(*path).native());
        }
        const StoredDocumentKey key{true, uri};
        if (const auto earlier = analyzer.workspace_documents_.find(uri); earlier != analyzer.workspace_documents_.end()) {
            analyzer.declarations_.remove(key, earlier->second);
        }
        const auto stored = analyzer.workspace_documents_.insert_or_assign(std::move(uri), std::move(*parsed[i]));
        analyzer.declarations_.add(key, stored.first->second);
        parsed[i].reset();
    }
    return analyzer;
}

std::vector<Diagnostic> Analyzer::upsert_document(std::string uri, std::string text,
                                                  std::optional<std::span<const EditExtent>> edits) {
    // Open documents keep their facts per top-level node, so that the next version parsed from
    // this one's tree takes over those of the nodes the edits left alone.
    ParseStart start{.tree = {}, .previous = nullptr, .keep_facts = true};
    if (const auto earlier = documents_.find(uri); edits && earlier != documents_.end()) {
        start.tree = tree_after_edits(earlier->second, *edits, text);
        if (start.tree) start.previous = &earlier->second;
    }
    Document document = parse_workspace_document(workspace_, uri, std::move(text), std::move(start));
    std::vector<Diagnostic> diagnostics = document.diagnostics;
    if (auto path = canonical_path_of_uri(uri)) {
        open_canonical_paths_.insert_or_assign(uri, std::move(*path));
    } else {
        open_canonical_paths_.erase(uri);
    }
    const StoredDocumentKey key{false, uri};
    if (const auto earlier = documents_.find(uri); earlier != documents_.end()) declarations_.remove(key, earlier->second);
    const auto stored = documents_.insert_or_assign(std::move(uri), std::move(document));
    declarations_.add(key, stored.first->second);
    return diagnostics;
}

void Analyzer::remove_document(std::string_view uri) {
    if (const auto found = documents_.find(uri); found != documents_.end()) {
        open_canonical_paths_.erase(found->first);
        declarations_.remove(StoredDocumentKey{false, found->first}, found->second);
        documents_.erase(found);
    }
}

const Document* Analyzer::document(std::string_view uri) const {
    if (const auto open = documents_.find(uri); open != documents_.end()) return &open->second;
    if (const auto indexed = workspace_documents_.find(uri); indexed != workspace_documents_.end()) {
        return &indexed->second;
    }
    return nullptr;
}

std::vector<const Document*> Analyzer::all_documents() const {
    std::vector<const Document*> result;
    result.reserve(documents_.size() + workspace_documents_.size());
    std::unordered_set<std::string_view> open_paths;
    for (const auto& [uri, document] : documents_) {
        result.push_back(&document);
        if (const auto path = open_canonical_paths_.find(uri); path != open_canonical_paths_.end()) {
            open_paths.insert(path->second);
        }
    }
    for (const auto& [uri, document] : workspace_documents_) {
        if (documents_.contains(uri)) continue;
        if (!open_paths.empty()) {
            const auto path = indexed_canonical_paths_.find(uri);
            if (path != indexed_canonical_paths_.end() && open_paths.contains(path->second)) continue;
        }
        result.push_back(&document);
    }
    return result;
}

std::vector<Diagnostic> Analyzer::diagnostics(std::string_view uri) const {
    if (const Document* stored = document(uri)) return stored->diagnostics;
    if (const auto found = workspace_.metadata_diagnostics.find(uri); found != workspace_.metadata_diagnostics.end()) {
        return found->second;
    }
    return {};
}

}  // namespace vesk::analysis
