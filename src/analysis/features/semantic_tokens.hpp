// Semantic tokens: declared names and the names that refer to them, classified by symbol kind.
#pragma once

#include "analysis/types.hpp"

namespace vesk::analysis {

struct SemanticToken {
    Range range;  // always within one line
    SymbolKind kind = SymbolKind::Variable;
    bool is_declaration = false;  // the declaring name itself, else a reference
    bool operator==(const SemanticToken&) const = default;
};

}  // namespace vesk::analysis
