// Foldable regions of a document's syntax tree.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace vesk::analysis {

// Rows are tree-sitter rows and, unlike the `Position`s of types.hpp, the columns are byte
// columns within the row; the server decides what to pass on.
struct FoldingRange {
    std::string_view kind;  // "comment" or "region"
    std::uint32_t start_line = 0;
    std::uint32_t start_character = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_character = 0;
    bool operator==(const FoldingRange&) const = default;
};

struct Document;

// The foldable nodes of the subtree, in pre-order: blocks, class and trait bodies, dictionary
// literals, parameter lists and switch statements ("region"), and comments ("comment"), each
// only when it spans more than one row; columns in UTF-16 units, as every other range. A fold
// inside max_nesting_depth others is left out.
void collect_folding(const Document& document, TSNode node, std::vector<FoldingRange>& out);

// Those of the whole document.
std::vector<FoldingRange> folding_ranges(const Document& document);

}  // namespace vesk::analysis
