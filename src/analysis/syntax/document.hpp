// One VeskScript text parsed once, with everything the editor features need collected in a
// single walk of its syntax tree. A Document never changes after it is built; an edit produces a
// new Document.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/syntax/call_sites.hpp"
#include "analysis/syntax/imports.hpp"
#include "analysis/syntax/positions.hpp"
#include "analysis/syntax/syntax_tree.hpp"
#include "analysis/syntax/type_relations.hpp"
#include "analysis/types.hpp"
#include "support/shared_text.hpp"

namespace vesk::analysis {

inline constexpr std::string_view syntax_source = "vesk-syntax";
inline constexpr std::string_view semantic_source = "vesk-semantic";

// An error found by the semantic checks (duplicate declarations, undefined locals).
inline Diagnostic semantic_error(std::string message, std::string_view code, Range range) {
    return Diagnostic{
        .message = std::move(message),
        .source = semantic_source,
        .code = code,
        .range = range,
        .severity = DiagnosticSeverity::Error,
    };
}

// Syntax diagnostics sorted by range and merged where their ranges meet (touching counts),
// followed by every other diagnostic in its original order.
std::vector<Diagnostic> merge_syntax_diagnostics(std::vector<Diagnostic> diagnostics);

// Where the collection walk stands: the ancestors of the current node, root first.
struct WalkContext {
    std::span<const TSNode> ancestors;
};

struct Document;
struct LocalScopes;
struct CollectedFacts;

// What a parse of an open document may start from.
struct ParseStart {
    SyntaxTree tree;                     // a parse of exactly the text, when already made
    const Document* previous = nullptr;  // the previous version, whose facts about unchanged
                                         // top-level nodes are taken over instead of collected again
    bool keep_facts = false;             // keep the facts per top-level node for the next version
    bool over_budget = false;            // a parse of exactly the text already ran past its budget
    // How long the parse may run; parse_budget of the text's size when unset.
    std::optional<std::chrono::nanoseconds> budget;
};

// The one diagnostic of a document whose parse ran past its budget.
inline constexpr std::string_view too_complex_code = "document-too-complex";

// Diagnostics that depend on more than the document itself (the workspace's imports, undefined
// locals), computed from the collected document before it is handed out.
using FurtherChecks = std::function<std::vector<Diagnostic>(const Document&)>;

// Everything here is filled in by `parse` and never changes afterwards. The features are free
// functions over a Document, each in a file of its own (folding.hpp, selection.hpp,
// duplicate_declarations.hpp, undefined_locals.hpp, ...).
struct Document {
    support::SharedText uri;  // shared with the document's symbols
    std::string text;
    std::vector<std::size_t> line_offsets;  // support::line_offsets of `text`
    support::ColumnIndex columns;           // of `text`: empty unless a line is long
    // Syntax diagnostics (sorted and merged), then duplicate declarations, then whatever the
    // further checks of `parse` found.
    std::vector<Diagnostic> diagnostics;
    std::vector<Symbol> symbols;  // pre-order of the tree
    std::vector<Import> imports;  // source order
    // The syntax tree. The store drops it for documents the editor does not have open, which
    // keep only the facts below; `syntax_tree()` parses the text again for them.
    SyntaxTree tree;
    bool syntax_errors = false;  // whether the tree has an error or missing node anywhere
    // The parse ran past its budget (parse_budget): the tree is that of an empty text, nothing
    // is collected, and the one diagnostic says so.
    bool over_budget = false;
    // Parsed from an edited tree and left with syntax errors: the tree, and so everything collected
    // from it, may differ from a fresh parse's until Analyzer::settle_document parses it afresh.
    bool provisional = false;
    // The symbols (indices into `symbols`) that declarations directly under the root name: the
    // top-level classes, traits, functions and variables, in source order.
    std::vector<std::uint32_t> top_level_declarations;
    // The scopes and value uses the undefined-local check needs, gathered by the collection walk
    // when the text parsed without errors; dropped once further checks have run. Without them the
    // check walks the tree itself.
    std::shared_ptr<const LocalScopes> local_scopes;
    std::vector<CallableSignature> signatures;  // walk order
    std::vector<CallSite> call_sites;           // every named call, pre-order
    std::vector<TypeRelation> type_relations;  // pre-order of the tree
    // Where each top-level node's facts lie in the lists above, kept for open documents
    // (ParseStart::keep_facts); null otherwise.
    std::shared_ptr<const CollectedFacts> collected;

    // Parses `text` and collects syntax diagnostics, symbols and imports in one walk, then adds
    // the duplicate-declaration diagnostics.
    static Document parse(std::string uri, std::string text);
    // The same, then appends the diagnostics of `further` (when set) to the document's list.
    static Document parse(std::string uri, std::string text, const FurtherChecks& further);
    // The same from where `start` says.
    static Document parse(std::string uri, std::string text, const FurtherChecks& further, ParseStart start);

    // ---- positions ----
    [[nodiscard]] Range full_range() const;
    [[nodiscard]] Range node_range(TSNode node) const;
    [[nodiscard]] Range byte_range(std::size_t start, std::size_t end) const;
    [[nodiscard]] Position position_at(std::size_t byte) const;
    [[nodiscard]] std::uint32_t utf16_column(std::size_t line_start, std::size_t byte) const;
    [[nodiscard]] std::optional<std::size_t> byte_for_position(std::uint32_t line, std::uint32_t character) const;
    [[nodiscard]] std::optional<std::size_t> byte_for_position(Position position) const {
        return byte_for_position(position.line, position.character);
    }
    // The identifier-like word at or just before the position (ASCII letters, digits, '_').
    [[nodiscard]] std::optional<std::string> word_at(std::uint32_t line, std::uint32_t character) const;
    [[nodiscard]] std::optional<Range> word_range(std::uint32_t line, std::uint32_t character) const;
    // Byte extent of that word.
    [[nodiscard]] std::optional<ByteSpan> word_span(std::uint32_t line, std::uint32_t character) const;
    // Every whole-word occurrence of `word`, purely textual.
    [[nodiscard]] std::vector<Range> word_ranges(std::string_view word) const;

    // The node's source text (clamped to the text).
    [[nodiscard]] std::string_view node_text(TSNode node) const;
    // The node's text when it is well-formed UTF-8 and not inserted by error recovery.
    [[nodiscard]] std::optional<std::string_view> readable_text(TSNode node) const;

    // Makes this the document the store keeps for a file the editor does not have open: drops the
    // tree and gives each list kept for good back the room it grew into beyond its elements.
    void keep_closed();

    [[nodiscard]] bool has_syntax_errors() const { return syntax_errors; }
    // The document's tree: the kept one, else a fresh parse of the text (identical to the tree the
    // document was collected from). Nodes of the result live as long as the returned handle.
    [[nodiscard]] SyntaxTree syntax_tree() const;
    [[nodiscard]] bool has_wildcard_import() const;

    // Appends what a class or trait declaration extends or composes to `type_relations`; run by
    // the collection walk on every such declaration.
    void collect_type_relations(TSNode declaration);
    // Appends the ranges of the `identifier` nodes below `node` that are value uses, in pre-order.
    void collect_value_identifier_ranges(TSNode node, std::vector<Range>& out) const;

private:
    // Fills `top_level_declarations` from the root's children once the symbols are collected.
    void record_top_level_declarations(TSNode root);
    // Syntax diagnostics, symbols, imports, signatures, call sites, type relations and the local
    // scopes of the whole tree (document_collection.cpp): a pre-order walk, except that the facts
    // of a top-level node `previous` holds unchanged are taken from there.
    void collect(const Document* previous, bool keep_facts);
    // The collection walk: collects one node; false when its subtree needs no walk (a missing
    // node, or a name, type or literal without errors inside).
    bool collect_node(TSNode node, const WalkContext& context);
};

}  // namespace vesk::analysis
