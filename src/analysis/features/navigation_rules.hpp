// The visibility and best-declaration rules shared by definition, completion and hover.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

// The declarations of one name, arranged so that the best visible one at a position is found
// without looking at each of them: `best(position)` is `best_visible_declaration(candidates,
// position)`. The best of the unscoped ones is the same everywhere; of the scoped ones only those
// whose scope holds the position are looked at, found through the scopes sorted by start. A
// document declaring one name thousands of times then costs each use a logarithm, not a scan.
class VisibleDeclarations {
public:
    // `candidates` must outlive this and stay in the document's symbol order.
    explicit VisibleDeclarations(std::span<const Symbol* const> candidates);
    [[nodiscard]] const Symbol* best(Position position) const;

private:
    std::span<const Symbol* const> candidates_;
    const Symbol* best_unscoped_ = nullptr;
    std::vector<std::uint32_t> scoped_;  // indexes into `candidates_`, by scope start
    std::size_t leaves_ = 0;             // the power of two at or above scoped_.size()
    // A binary tree over scoped_ in an array (node k has children 2k and 2k + 1, leaves from
    // `leaves_`): the latest scope end among the leaves below each node.
    std::vector<Position> latest_end_;
};

}  // namespace vesk::analysis
