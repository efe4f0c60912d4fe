// One VeskScript text parsed once, with everything the editor features need collected in a
// single walk of its syntax tree. A Document never changes after it is built; an edit produces a
// new Document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/folding.hpp"
#include "analysis/imports.hpp"
#include "analysis/positions.hpp"
#include "analysis/syntax_tree.hpp"
#include "analysis/types.hpp"

namespace vesk::analysis {

inline constexpr std::string_view syntax_source = "vesk-syntax";
inline constexpr std::string_view semantic_source = "vesk-semantic";

// Syntax diagnostics sorted by range and merged where their ranges meet (touching counts),
// followed by every other diagnostic in its original order.
std::vector<Diagnostic> merge_syntax_diagnostics(std::vector<Diagnostic> diagnostics);

// A declaration directly under the root, as duplicate detection and import fixes see it.
struct TopLevelDeclaration {
    std::string_view label;  // "class", "trait", "function" or "variable"
    std::string_view name;   // borrowed from the document text
    Range name_range;
};

// A set of names with lookups by string_view.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// Where the collection walk stands: the ancestors of the current node, root first.
struct WalkContext {
    std::span<const TSNode> ancestors;
};

struct LocalScopes;

struct Document {
    std::string uri;
    std::string text;
    std::vector<std::size_t> line_offsets;
    // Syntax diagnostics (sorted and merged), then duplicate declarations; the analyzer appends
    // the import and undefined-local diagnostics.
    std::vector<Diagnostic> diagnostics;
    std::vector<Symbol> symbols;  // pre-order of the tree
    std::vector<Import> imports;  // source order
    SyntaxTree tree;
    // The scopes and value uses the undefined-local check needs, gathered by the collection walk
    // when the text parsed without errors; dropped once the analyzer has run the check. Without
    // them the check walks the tree itself.
    std::shared_ptr<const LocalScopes> local_scopes;

    // Parses `text` and collects syntax diagnostics, symbols and imports in one walk, then adds
    // the duplicate-declaration diagnostics.
    static Document parse(std::string uri, std::string text);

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

    // ---- declarations and tree views ----
    [[nodiscard]] std::optional<TopLevelDeclaration> top_level_declaration(TSNode node) const;
    // Foldable nodes of the subtree, in pre-order.
    void collect_folding(TSNode node, std::vector<FoldingRange>& out) const;
    [[nodiscard]] std::vector<FoldingRange> folding_ranges() const;
    // Ranges of the named nodes containing `offset`, from the outermost inwards; each range
    // contains the next.
    void collect_selection_ranges(TSNode node, std::size_t offset, std::vector<Range>& out) const;

    // ---- semantic checks ----
    [[nodiscard]] bool has_syntax_errors() const;
    [[nodiscard]] bool has_wildcard_import() const;
    // Names every function body may use without declaring them: keywords, builtins, imported
    // names and the document's top-level declarations.
    [[nodiscard]] NameSet known_names() const;
    // "Undefined local" diagnostics for the whole document; empty when it has syntax errors or a
    // wildcard import, since then the set of known names is unreliable.
    [[nodiscard]] std::vector<Diagnostic> undefined_local_diagnostics() const;
    void collect_undefined_local_diagnostics_in_node(TSNode node, const NameSet& known,
                                                     std::vector<Diagnostic>& out) const;
    // Names declared in a subtree, outside nested functions and lambdas.
    void collect_declared_names(TSNode node, NameSet& names) const;
    void collect_unknown_identifiers(TSNode node, const NameSet& names, NameSet& reported,
                                     std::vector<Diagnostic>& out) const;
    // Whether an identifier node reads a value (rather than naming a declaration, key, type or
    // member). The second form takes the parent when the caller already has it.
    [[nodiscard]] bool identifier_is_value_usage(TSNode identifier) const;
    [[nodiscard]] bool identifier_is_value_usage(TSNode identifier, TSNode parent) const;

    // Appends diagnostics produced outside the document (imports, workspace checks).
    void add_diagnostics(std::span<const Diagnostic> extra) {
        diagnostics.insert(diagnostics.end(), extra.begin(), extra.end());
    }

    // ---- collection walk (used while parsing) ----
    // Collects one node; false when its subtree needs no walk (a missing node, or a name, type or
    // literal without errors inside).
    bool collect_node(TSNode node, const WalkContext& context);
    void collect_named_symbol(TSNode node, SymbolKind kind, std::string_view kind_word, const WalkContext& context);
    void collect_import(TSNode node);

private:
    void check_top_level_duplicates();
    void check_scope_duplicates();
};

}  // namespace vesk::analysis
