// Foldable regions of a syntax tree.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::analysis {

// Rows are tree-sitter rows; the columns are byte columns within the row.
struct FoldingRange {
    std::string_view kind;  // "comment" or "region"
    std::uint32_t start_line = 0;
    std::uint32_t start_character = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_character = 0;
    bool operator==(const FoldingRange&) const = default;
};

}  // namespace vesk::analysis
