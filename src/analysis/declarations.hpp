// The per-node-kind table of the collection walk: which symbol a declaring node yields and which
// further collectors (imports, and later signatures and type relations) run on it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "analysis/document.hpp"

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

}  // namespace vesk::analysis
