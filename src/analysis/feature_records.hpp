// What the editor-feature queries of the analyzer return: completion items, hover texts,
// documentation targets, rename edits and selection-range chains.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

// The first two kinds are fixed words; the other nine follow SymbolKind one to one, in its order.
enum class CompletionKind : std::uint8_t {
    Keyword,
    Builtin,
    Module,
    Function,
    Method,
    Class,
    Trait,
    Field,
    Variable,
    Parameter,
    Import,
};

constexpr CompletionKind completion_kind_for(SymbolKind kind) {
    return static_cast<CompletionKind>(static_cast<std::uint8_t>(kind) + 2);
}

// Items order by label, then detail (absent first), then kind; the list is sorted and
// de-duplicated in that order.
struct CompletionItem {
    std::string label;
    std::optional<std::string> detail;
    CompletionKind kind = CompletionKind::Keyword;
    // Module items after a module path holding a "/" was typed: that path, which the label
    // replaces as a whole.
    std::optional<Range> replace_range;

    bool operator==(const CompletionItem&) const = default;
    auto operator<=>(const CompletionItem& other) const {
        return std::tie(label, detail, kind) <=> std::tie(other.label, other.detail, other.kind);
    }
};

// A completion item whose texts are borrowed from the analysis store (symbol names, module paths)
// or are static words: it lives until the store next changes. Entries order like the items they
// make (every entry has a detail).
struct CompletionEntry {
    std::string_view label;
    std::string_view detail;
    CompletionKind kind = CompletionKind::Keyword;

    bool operator==(const CompletionEntry&) const = default;
    auto operator<=>(const CompletionEntry& other) const {
        return std::tie(label, detail, kind) <=> std::tie(other.label, other.detail, other.kind);
    }
};

// Everything completion offers at a position, sorted and de-duplicated, and the module path typed
// before the cursor when it holds a "/", which module items then replace as a whole (an editor that
// replaces only the word before the cursor would repeat the path's first part).
struct CompletionEntries {
    std::vector<CompletionEntry> entries;
    std::optional<Range> module_path;

    // The item an entry makes (with its texts copied).
    [[nodiscard]] CompletionItem item(const CompletionEntry& entry) const;
};

struct HoverInfo {
    std::string contents;
    Range range;
    bool operator==(const HoverInfo&) const = default;
};

// The module path of an import statement under the cursor and the file it resolves to.
struct ModuleTarget {
    std::string module;
    std::filesystem::path path;
    Range range;  // the module path in the import statement
    bool operator==(const ModuleTarget&) const = default;
};

// The word under the cursor and the file that declares it.
struct SymbolDocumentationTarget {
    std::string name;
    std::filesystem::path path;
    Range range;  // the word under the cursor
    bool operator==(const SymbolDocumentationTarget&) const = default;
};

struct WorkspaceTextEdit {
    std::string uri;
    Range range;
    std::string new_text;
    bool operator==(const WorkspaceTextEdit&) const = default;
};

// A rename refused because the new name is not a usable identifier.
struct RejectedRenameName {
    std::string name;
    bool operator==(const RejectedRenameName&) const = default;
};

// One range of a selection-range chain; `parent` is the next larger range.
struct SelectionRange {
    Range range;
    std::unique_ptr<SelectionRange> parent;
};

// A usable new name: an ASCII identifier that is not one of the reserved words.
bool is_rename_identifier(std::string_view text);

}  // namespace vesk::analysis
