#include "analysis/features/selection.hpp"

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/tree_walk.hpp"

namespace vesk::analysis {

void collect_selection_ranges(const Document& document, TSNode node, std::size_t offset, std::vector<Range>& out) {
    const auto contains = [offset](TSNode candidate) {
        return start_byte(candidate) <= offset && offset <= end_byte(candidate);
    };
    if (ts_node_is_null(node) || !contains(node)) {
        return;
    }
    // Descend along a single path so that every range contains the next. Where the offset sits
    // on the boundary between two siblings, the first one (which ends there) is followed.
    // Children that can hold no range (empty nodes, punctuation and keyword tokens) are passed
    // over, so a cursor right after "(" still reaches the argument that starts there.
    TSNode current = node;
    for (;;) {
        if (ts_node_is_named(current) && start_byte(current) < end_byte(current)) {
            const Range range = document.node_range(current);
            if (out.empty() || out.back() != range) {
                out.push_back(range);
            }
        }
        TSNode next{};
        bool found = false;
        for_each_child(current, [&](TSNode child) {
            const bool can_hold_range = ts_node_is_named(child) || ts_node_child_count(child) > 0;
            if (!found && can_hold_range && start_byte(child) < end_byte(child) && contains(child)) {
                next = child;
                found = true;
            }
        });
        if (!found) {
            return;
        }
        current = next;
    }
}

}  // namespace vesk::analysis
