// Selection ranges: the nested syntax nodes around an offset of a document.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

struct Document;

// Appends the ranges of the named nodes containing `offset` (both ends inclusive), from the
// outermost inwards along one path, so that each range contains the next; a child with the same
// range as its parent is listed once. Only the innermost max_nesting_depth ranges of a path
// nested deeper are listed.
void collect_selection_ranges(const Document& document, TSNode node, std::size_t offset, std::vector<Range>& out);

}  // namespace vesk::analysis
