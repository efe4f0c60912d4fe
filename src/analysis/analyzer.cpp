#include "analysis/analyzer.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <system_error>

#include "support/file_uri.hpp"
#include "analysis/project/source_files.hpp"
#include "analysis/features/undefined_locals.hpp"
#include "support/parallel.hpp"
#include "support/paths.hpp"

namespace vesk::analysis {

namespace fs = std::filesystem;

std::vector<Diagnostic> workspace_import_diagnostics(const Workspace& workspace, const Document& document) {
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
    return found;
}

Document parse_workspace_document(const Workspace& workspace, std::string uri, std::string text, ParseStart start) {
    const auto further = [&workspace](const Document& document) {
        std::vector<Diagnostic> found = workspace_import_diagnostics(workspace, document);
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

Analyzer Analyzer::with_module_roots(std::vector<fs::path> roots, std::vector<fs::path> module_roots,
                                     std::uint64_t max_source_bytes) {
    Analyzer analyzer;
    analyzer.workspace_ = Workspace::with_module_roots(std::move(roots), std::move(module_roots));
    analyzer.workspace_.max_source_bytes = max_source_bytes;

    // The files to index, in walk order. Each is read, parsed and collected on every core as soon
    // as the walk has found it, keeping only its facts (closed files need no tree at hand):
    // documents are independent until they enter the store.
    struct Source {
        fs::directory_entry entry;
        fs::path relative;
        std::string path;  // as the walk names it
        std::string uri;
        std::optional<Document> document;
        bool too_large = false;
    };
    std::deque<Source> sources;
    const Workspace& workspace = analyzer.workspace_;
    support::for_each_produced_in_parallel(
        sources, support::worker_count(std::numeric_limits<std::size_t>::max()),
        [&](const auto& add) {
            walk_source_directories(workspace, [&](const fs::directory_entry& entry, const fs::path& relative) {
                add(Source{entry, relative, {}, {}, {}});
            });
        },
        [&](Source& source) {
            IndexableText text = indexable_text(source.entry, source.relative, workspace.max_source_bytes);
            if (!text) {
                source.too_large = text.error() == NotIndexed::TooLarge;
                return;
            }
            std::optional<std::string> uri = support::path_to_uri(source.entry.path());
            if (!uri) return;
            source.path = support::normalized_path(source.entry.path()).native();
            Document document = parse_workspace_document(workspace, *uri, std::move(*text));
            document.keep_closed();
            source.uri = std::move(*uri);
            source.document = std::move(document);
        });

    // Stored in walk order, exactly as one file after the other: a later file with the same URI
    // replaces an earlier one.
    for (Source& source : sources) {
        if (source.too_large) analyzer.oversized_sources_.push_back(source.entry.path());
        if (!source.document) continue;
        analyzer.store_indexed(std::move(source.path), std::move(source.uri), std::move(*source.document));
        source.document.reset();
    }
    return analyzer;
}

void Analyzer::store_indexed(std::string path, std::string uri, Document document) {
    if (const auto earlier_path = indexed_paths_.find(path); earlier_path != indexed_paths_.end()) {
        if (earlier_path->second == uri) {
            indexed_paths_.erase(earlier_path);
            --indexed_path_counts_[uri];
        } else {
            release_indexed(path);
        }
    }
    ++indexed_path_counts_[uri];
    indexed_paths_.emplace(std::move(path), uri);
    // The URI is made from the canonical path, so that path is the document's canonical path.
    if (auto canonical = support::uri_to_path(uri)) indexed_canonical_paths_.insert_or_assign(uri, std::move(*canonical).native());
    const StoredDocumentKey key{true, uri};
    if (const auto earlier = workspace_documents_.find(uri); earlier != workspace_documents_.end()) {
        declarations_.remove(key, earlier->second);
    }
    const auto stored = workspace_documents_.insert_or_assign(std::move(uri), std::move(document));
    declarations_.add(key, stored.first->second);
}

void Analyzer::release_indexed(std::string_view path) {
    const auto found = indexed_paths_.find(path);
    if (found == indexed_paths_.end()) return;
    const std::string uri = found->second;
    indexed_paths_.erase(found);
    // Another walked path may name the same file (through a link): the document stays for it.
    if (--indexed_path_counts_[uri] > 0) return;
    indexed_path_counts_.erase(uri);
    indexed_canonical_paths_.erase(uri);
    if (const auto stored = workspace_documents_.find(uri); stored != workspace_documents_.end()) {
        declarations_.remove(StoredDocumentKey{true, stored->first}, stored->second);
        workspace_documents_.erase(stored);
    }
}

std::vector<Diagnostic> Analyzer::upsert_document(std::string uri, std::string text,
                                                  std::optional<std::span<const EditExtent>> edits) {
    // Open documents keep their facts per top-level node, so that the next version parsed from
    // this one's tree takes over those of the nodes the edits left alone.
    ParseStart start{.tree = {}, .previous = nullptr, .keep_facts = true};
    bool provisional = false;
    if (const auto earlier = documents_.find(uri); edits && earlier != documents_.end()) {
        EditedTree edited = tree_after_edits(earlier->second, *edits, text);
        if (edited.tree) {
            start.tree = std::move(edited.tree);
            start.previous = &earlier->second;
            provisional = !edited.exact;
        }
    }
    Document document = parse_workspace_document(workspace_, uri, std::move(text), std::move(start));
    document.provisional = provisional;
    std::vector<Diagnostic> diagnostics = document.diagnostics;
    // The file behind a URI is looked up on disk when the document opens; a refresh after file
    // events looks again for the open documents whose files changed, so keystrokes never do.
    if (!documents_.contains(uri)) {
        if (auto path = canonical_path_of_uri(uri)) {
            open_canonical_paths_.insert_or_assign(uri, std::move(*path));
        } else {
            open_canonical_paths_.erase(uri);
        }
    }
    store_open(std::move(uri), std::move(document));
    return diagnostics;
}

const Document& Analyzer::store_open(std::string uri, Document document) {
    const StoredDocumentKey key{false, uri};
    if (const auto earlier = documents_.find(uri); earlier != documents_.end()) {
        // The index keeps its entries when the names stay (their URI text is shared, so it outlives
        // the earlier version).
        const bool same_entries = DeclarationIndex::same_entries(earlier->second, document);
        if (!same_entries) declarations_.remove(key, earlier->second);
        earlier->second = std::move(document);
        if (!same_entries) declarations_.add(key, earlier->second);
        return earlier->second;
    }
    const auto stored = documents_.emplace(std::move(uri), std::move(document));
    declarations_.add(key, stored.first->second);
    return stored.first->second;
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
    for (const auto& [uri, document] : documents_) result.push_back(&document);
    for (const auto& [uri, document] : workspace_documents_) {
        if (!is_shadowed(uri)) result.push_back(&document);
    }
    return result;
}

bool Analyzer::is_shadowed(const std::string& indexed_uri) const {
    if (documents_.contains(indexed_uri)) return true;
    if (open_canonical_paths_.empty()) return false;
    const auto path = indexed_canonical_paths_.find(indexed_uri);
    return path != indexed_canonical_paths_.end() && open_canonical_paths_.names_path(path->second);
}

const Document* Analyzer::first_listed(const DeclaringDocuments* listed) const {
    if (listed == nullptr) return nullptr;
    for (const StoredDocumentKey& key : *listed) {
        if (!key.indexed) {
            if (const auto open = documents_.find(key.uri.str()); open != documents_.end()) return &open->second;
            continue;
        }
        if (is_shadowed(key.uri.str())) continue;
        if (const auto indexed = workspace_documents_.find(key.uri.str()); indexed != workspace_documents_.end()) {
            return &indexed->second;
        }
    }
    return nullptr;
}

const Symbol* Analyzer::first_type_declaration(std::string_view name) const {
    const DeclaringDocuments* listed = declarations_.declaring_type(name);
    if (listed == nullptr) return nullptr;
    // Every listed document declares a class or trait of that name, so the first visible one holds
    // the answer.
    const Document* declaring = first_listed(listed);
    if (declaring == nullptr) return nullptr;
    const auto found = std::ranges::find_if(declaring->symbols, [&](const Symbol& symbol) {
        return (symbol.kind == SymbolKind::Class || symbol.kind == SymbolKind::Trait) && symbol.name == name;
    });
    return found == declaring->symbols.end() ? nullptr : &*found;
}

const Document* Analyzer::first_declaring_document(std::string_view name) const {
    return first_listed(declarations_.declaring(name));
}

void OpenCanonicalPaths::insert_or_assign(const std::string& uri, std::string path) {
    erase(uri);
    ++path_counts_[path];
    paths_.emplace(uri, std::move(path));
}

void OpenCanonicalPaths::erase(const std::string& uri) {
    const auto found = paths_.find(uri);
    if (found == paths_.end()) return;
    if (const auto count = path_counts_.find(found->second); --count->second == 0) path_counts_.erase(count);
    paths_.erase(found);
}

std::vector<Diagnostic> Analyzer::diagnostics(std::string_view uri) const {
    if (const Document* stored = document(uri)) return stored->diagnostics;
    if (const auto found = workspace_.metadata_diagnostics.find(uri); found != workspace_.metadata_diagnostics.end()) {
        return found->second;
    }
    return {};
}

}  // namespace vesk::analysis
