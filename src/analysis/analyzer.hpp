// The analyzer: the workspace, the documents the editor has open and the documents indexed from
// disk, and the queries built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/declaration_index.hpp"
#include "analysis/syntax/document.hpp"
#include "analysis/feature_records.hpp"
#include "analysis/project/file_refresh.hpp"
#include "analysis/features/folding.hpp"
#include "analysis/features/import_fix.hpp"
#include "analysis/syntax/incremental_parse.hpp"
#include "support/file_text.hpp"
#include "analysis/project/package_report.hpp"
#include "analysis/features/semantic_tokens.hpp"
#include "analysis/syntax/type_relations.hpp"
#include "analysis/types.hpp"
#include "analysis/project/workspace.hpp"

namespace vesk::analysis {

// Parses a document and adds the diagnostics that depend on the workspace: unresolved imports,
// missing dependencies and, when the document's names are fully known, undefined locals.
Document parse_workspace_document(const Workspace& workspace, std::string uri, std::string text, ParseStart start = {});

// The diagnostics of a document's imports that depend on the disk: unresolved imports (try-imports
// excepted), then missing dependencies, each in import order.
std::vector<Diagnostic> workspace_import_diagnostics(const Workspace& workspace, const Document& document);

// Both document stores are ordered by the bytes of the URI text.
using DocumentMap = std::map<std::string, Document, std::less<>>;

// The canonical path of every open URI that names an existing file, with how many open URIs have
// each path, so that whether an open document has a given path is one lookup.
class OpenCanonicalPaths {
public:
    void insert_or_assign(const std::string& uri, std::string path);
    void erase(const std::string& uri);
    bool empty() const { return paths_.empty(); }
    bool names_path(const std::string& path) const { return path_counts_.contains(path); }

private:
    std::unordered_map<std::string, std::string> paths_;
    std::unordered_map<std::string, std::size_t> path_counts_;
};

class Analyzer {
public:
    // Builds the workspace and indexes the module and script files under its roots; a source
    // larger than `max_source_bytes` is skipped (and listed in `oversized_sources`).
    static Analyzer with_module_roots(std::vector<std::filesystem::path> roots,
                                      std::vector<std::filesystem::path> module_roots,
                                      std::uint64_t max_source_bytes = support::default_max_file_bytes);
    // The sources that indexing skipped as larger than the limit, in walk order.
    const std::vector<std::filesystem::path>& oversized_sources() const { return oversized_sources_; }

    // Parses and stores an open document (replacing any earlier version) and returns its diagnostics.
    // With `edits` (which made `text` from the stored open document's text) the parse starts from
    // that document's tree; a result with syntax errors is provisional (Document::provisional).
    std::vector<Diagnostic> upsert_document(std::string uri, std::string text,
                                            std::optional<std::span<const EditExtent>> edits = std::nullopt);
    // The open documents whose stored version is provisional, in URI order.
    std::vector<std::string> provisional_documents() const;
    // Makes a provisional open document exactly what a fresh open of its text stores, by parsing
    // the text afresh, unless `stop` (asked every so often during the work) answers true: then the
    // document stays provisional and the answer is none. Otherwise the answer is whether its
    // diagnostics changed (false for a document that was not provisional).
    std::optional<bool> settle_document(std::string_view uri, const std::function<bool()>& stop);
    // Closes an open document; an indexed copy of it becomes visible again.
    void remove_document(std::string_view uri);

    // ---- following the disk: an incremental refresh leaves the store exactly as rebuilding it
    // with the same roots and module roots would ----
    // The directories whose files the store depends on: the roots, their distribution roots and
    // the module roots outside those, none inside another, sorted.
    std::vector<std::filesystem::path> watched_directories() const;
    // Plans the events queued in a refresh, in order, until none is left or `pause` (asked after
    // each event) answers true; false when one needs the whole workspace rebuilt instead: a
    // distribution metadata file, a directory, a path at or above a root, module root or indexed
    // directory, a path outside every watched directory, a path that is not UTF-8 or a deleted
    // path that held indexed files. Events for other files below the watched directories (other
    // extensions, outside the indexed directories and module roots) need nothing.
    bool plan_file_refresh(FileRefresh& refresh, const std::function<bool()>& pause = {}) const;
    // Reads and parses (on the worker pool, one file per worker at a time) the next `count`
    // planned files, or fewer when `pause` (asked from the workers after each file) answers true:
    // then the files under way are finished and the rest waits for the next call. The files read
    // are stored, or dropped, in order until `pause` answers true, one at least; those left are
    // stored by the next call before it reads more.
    void refresh_files(FileRefresh& refresh, std::size_t count, const std::function<bool()>& pause = {});
    // Completes a refresh whose files are done: the module list, the canonical paths of open
    // documents the events named, and the import diagnostics of indexed documents importing a
    // module that came or went. Returns the open documents whose import diagnostics now differ,
    // for the caller to submit again (the editor's text stays theirs).
    std::vector<std::string> finish_file_refresh(const FileRefresh& refresh);

    // The open document with exactly this URI, else the indexed one; null when neither exists.
    const Document* document(std::string_view uri) const;
    // Every open document, then every indexed document that no open document shadows (the same
    // URI, or a URI naming the same file on disk), each group in URI order.
    std::vector<const Document*> all_documents() const;
    // The stored diagnostics of the document, else the workspace's diagnostics for that URI
    // (metadata files), else none.
    std::vector<Diagnostic> diagnostics(std::string_view uri) const;

    // ---- editor features: navigation, completion, hover and document views ----
    std::optional<Location> definition(std::string_view uri, std::uint32_t line, std::uint32_t character) const;
    std::vector<Location> references(std::string_view uri, std::uint32_t line, std::uint32_t character,
                                     bool include_declaration) const;
    std::optional<Range> prepare_rename(std::string_view uri, std::uint32_t line, std::uint32_t character) const;
    std::expected<std::vector<WorkspaceTextEdit>, RejectedRenameName> rename(std::string_view uri, std::uint32_t line,
                                                                             std::uint32_t character,
                                                                             std::string_view new_name) const;
    std::vector<CompletionItem> completions(std::string_view uri, std::uint32_t line, std::uint32_t character) const;
    // The same as borrowed entries, for an answer written before the store changes again.
    CompletionEntries completion_entries(std::string_view uri, std::uint32_t line, std::uint32_t character) const;
    std::optional<HoverInfo> hover(std::string_view uri, std::uint32_t line, std::uint32_t character) const;
    std::optional<ModuleTarget> module_target_at(std::string_view uri, std::uint32_t line, std::uint32_t character) const;
    std::optional<SymbolDocumentationTarget> symbol_documentation_target_at(std::string_view uri, std::uint32_t line,
                                                                            std::uint32_t character) const;
    std::vector<FoldingRange> folding_ranges(std::string_view uri) const;
    std::vector<SelectionRange> selection_ranges(std::string_view uri, std::span<const Position> positions) const;
    // The symbols point into the store (lists run to hundreds of thousands of entries, so nothing
    // is copied): valid until the store next changes.
    std::span<const Symbol> document_symbols(std::string_view uri) const;
    // Of every document in all_documents order, the symbols whose name contains the query, ASCII
    // letters compared without case.
    std::vector<const Symbol*> workspace_symbols(std::string_view query) const;

    // ---- signature help, inlay hints and the call hierarchy ----
    // The first signature named `name` of that kind in `local` (the current document's), else in
    // all documents in order; null when none.
    const CallableSignature* signature_for(std::span<const CallableSignature> local, std::string_view name,
                                           CallableKind kind) const;
    std::optional<SignatureInfo> signature_help(std::string_view uri, std::uint32_t line, std::uint32_t character) const;
    std::vector<InlayHint> inlay_hints(std::string_view uri, Range range) const;
    std::vector<CallHierarchyItem> prepare_call_hierarchy(std::string_view uri, std::uint32_t line,
                                                          std::uint32_t character) const;
    std::vector<IncomingCall> incoming_calls(const CallHierarchyItem& item) const;
    std::vector<OutgoingCall> outgoing_calls(const CallHierarchyItem& item) const;

    // ---- type hierarchy and semantic tokens ----
    std::vector<TypeHierarchyItem> prepare_type_hierarchy(std::string_view uri, std::uint32_t line,
                                                          std::uint32_t character) const;
    std::vector<TypeHierarchyItem> supertypes(const TypeHierarchyItem& item) const;
    std::vector<TypeHierarchyItem> subtypes(const TypeHierarchyItem& item) const;
    std::vector<SemanticToken> semantic_tokens(std::string_view uri) const;

    // ---- whole-workspace reports ----
    DependencyGraph dependency_graph() const;
    // The report of the innermost distribution holding `path`, else of the workspace's first one.
    PackageReport package_report(const std::optional<std::filesystem::path>& path) const;

    // ---- quick fixes ----
    // The import fixes whose import statement or undefined-local diagnostic the range selects:
    // first those of the imports in document order, then those of the diagnostics. Empty for an
    // unknown URI.
    std::vector<ImportFix> import_fixes(std::string_view uri, Range range) const;

    const Workspace& workspace() const { return workspace_; }
    const std::vector<std::filesystem::path>& roots() const { return workspace_.roots; }
    const std::vector<std::filesystem::path>& module_roots() const { return workspace_.module_roots; }
    // The open documents, keyed as the client sent their URIs.
    const DocumentMap& documents() const { return documents_; }
    // The documents indexed from disk, keyed by canonical file URI.
    const DocumentMap& workspace_documents() const { return workspace_documents_; }

private:
    Workspace workspace_;
    std::vector<std::filesystem::path> oversized_sources_;
    // Changed only through with_module_roots, upsert_document and remove_document, which keep the
    // canonical paths below in step.
    DocumentMap documents_;
    DocumentMap workspace_documents_;
    // Canonical path of every stored URI that names an existing file, computed when the document
    // enters the store so that all_documents never touches the disk. Absent entries name no file.
    OpenCanonicalPaths open_canonical_paths_;
    std::unordered_map<std::string, std::string> indexed_canonical_paths_;
    // The names every stored document declares, in step with the two stores.
    DeclarationIndex declarations_;
    // Every indexed file as the directory walk named it (normalized) → its document's URI, and
    // how many such paths each URI has (links can make two).
    std::map<std::string, std::string, std::less<>> indexed_paths_;
    std::unordered_map<std::string, std::size_t> indexed_path_counts_;

    // Stores an open document in place of any earlier version, with its declarations.
    const Document& store_open(std::string uri, Document document);
    // Stores the document of a walked file; an earlier document of that path under another URI
    // is released.
    void store_indexed(std::string path, std::string uri, Document document);
    // Forgets a walked file; its document goes when no other walked path names it.
    void release_indexed(std::string_view path);
    // Reads and parses the next files of a refresh into its read files (see `refresh_files`).
    void read_refresh_files(FileRefresh& refresh, std::size_t count, const std::function<bool()>& pause) const;

    // Whether all_documents leaves this indexed document out for an open one.
    bool is_shadowed(const std::string& indexed_uri) const;
    // The first document in all_documents order among those the index lists; null when none.
    const Document* first_listed(const DeclaringDocuments* listed) const;
    // The first class or trait of that name in all_documents order.
    const Symbol* first_type_declaration(std::string_view name) const;

public:
    // The first document in all_documents order with a symbol of that name; null when none.
    const Document* first_declaring_document(std::string_view name) const;
};

}  // namespace vesk::analysis
