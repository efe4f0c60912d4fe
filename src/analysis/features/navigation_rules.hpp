// The visibility and best-declaration rules shared by definition, completion and hover.
#pragma once

#include <span>
#include <string_view>

#include "analysis/syntax/document.hpp"
#include "analysis/types.hpp"

namespace vesk::analysis {

// Unscoped symbols are visible everywhere; a scoped one inside its scope (both ends included)
// and not before its name.
bool is_visible_at(const Symbol& symbol, Position position);

// The innermost visible declaration of `word`; among equals the last one in the text. Null when
// no declaration of that name is visible.
const Symbol* best_visible_declaration(const Document& document, std::string_view word, Position position);
// The same among `candidates`: symbols of one name, in the document's symbol order.
const Symbol* best_visible_declaration(std::span<const Symbol* const> candidates, Position position);

}  // namespace vesk::analysis
