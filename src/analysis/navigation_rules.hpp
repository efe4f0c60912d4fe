// The visibility and best-declaration rules shared by definition, completion and hover.
#pragma once

#include <string_view>

#include "analysis/document.hpp"
#include "analysis/types.hpp"

namespace vesk::analysis {

// Unscoped symbols are visible everywhere; a scoped one inside its scope (both ends included)
// and not before its name.
bool is_visible_at(const Symbol& symbol, Position position);

// The innermost visible declaration of `word`; among equals the last one in the text. Null when
// no declaration of that name is visible.
const Symbol* best_visible_declaration(const Document& document, std::string_view word, Position position);

}  // namespace vesk::analysis
