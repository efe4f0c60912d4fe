// Declarations: the per-node-kind table of the collection walk (which symbol a declaring node
// yields and which further collectors, such as imports, run on it), the symbols themselves, and
// the top-level declarations that duplicate detection and import fixes look at.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "analysis/syntax/document.hpp"

namespace vesk::analysis {

using NodeCollector = void (*)(Document&, TSNode, const WalkContext&);

struct DeclarationRule {
    std::optional<SymbolKind> symbol;  // the symbol a node of this kind declares, if any
    std::string_view kind_word;        // `Symbol::detail` of that symbol
    // Further collectors, run in order after the symbol (even when the node has no name);
    // unused entries are null.
    std::array<NodeCollector, 3> collectors{};
};

const DeclarationRule& declaration_rule(NodeKind kind);

// Appends the symbol a declaring node names to the document being collected; nothing when the
// node has no readable `name`. Variables and parameters get the range they are visible in.
void collect_named_symbol(Document& document, TSNode node, SymbolKind kind, std::string_view kind_word,
                          const WalkContext& context);

// A declaration directly under the root, as duplicate detection and import fixes see it.
struct TopLevelDeclaration {
    std::string_view label;  // "class", "trait", "function" or "variable"
    std::string_view name;   // borrowed from the document text
    Range name_range;
};

// The top-level declaration a direct child of the root makes, if any.
std::optional<TopLevelDeclaration> top_level_declaration(const Document& document, TSNode node);

}  // namespace vesk::analysis
