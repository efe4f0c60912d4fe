#include "analysis/features/selection.hpp"

#include <algorithm>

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
    // Only the innermost max_nesting_depth nodes of the path are kept (a ring of them), and only
    // those are converted to ranges, so a path through thousands of levels costs its length once.
    std::vector<TSNode> kept(max_nesting_depth);
    std::size_t count = 0;  // nodes kept so far, the latest at kept[(count - 1) % size]
    TSNode current = node;
    for (;;) {
        if (ts_node_is_named(current) && start_byte(current) < end_byte(current)) {
            const TSNode* last = count == 0 ? nullptr : &kept[(count - 1) % kept.size()];
            // A child with the same extent as its parent is listed once.
            if (last == nullptr || start_byte(*last) != start_byte(current) || end_byte(*last) != end_byte(current)) {
                kept[count++ % kept.size()] = current;
            }
        }
        TSNode next{};
        bool found = false;
        TSTreeCursor cursor = ts_tree_cursor_new(current);
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            do {
                const TSNode child = ts_tree_cursor_current_node(&cursor);
                const bool can_hold_range = ts_node_is_named(child) || ts_node_child_count(child) > 0;
                if (can_hold_range && start_byte(child) < end_byte(child) && contains(child)) {
                    next = child;
                    found = true;
                }
            } while (!found && ts_tree_cursor_goto_next_sibling(&cursor));
        }
        ts_tree_cursor_delete(&cursor);
        if (!found) {
            break;
        }
        current = next;
    }
    const std::size_t first = count > kept.size() ? count - kept.size() : 0;
    for (std::size_t i = first; i < count; ++i) {
        const Range range = document.node_range(kept[i % kept.size()]);
        if (out.empty() || out.back() != range) {
            out.push_back(range);
        }
    }
}

}  // namespace vesk::analysis
