// Iterative walks over a syntax tree with one cursor, so that deeply nested input never
// exhausts the call stack.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <vector>

namespace vesk::analysis {

// Pre-order walk of the subtree at `root`. `enter(node, ancestors)` sees the node's ancestors
// (outermost first): `outer`, the ancestors of `root` the caller names, then those within the
// subtree; it returns whether to walk into the node's children. `leave(node)` runs after the
// subtree of every node whose `enter` returned true.
template <class Enter, class Leave>
void walk_tree_below(std::span<const TSNode> outer, TSNode root, Enter&& enter, Leave&& leave) {
    std::vector<TSNode> path(outer.begin(), outer.end());
    const std::size_t base = path.size();
    // Children still to visit at each level of `path`; moving past the last child of a node goes
    // straight back to the parent instead of asking the cursor for a sibling that is not there.
    std::vector<std::uint32_t> remaining;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    for (;;) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        if (enter(node, std::span<const TSNode>(path))) {
            const std::uint32_t children = ts_node_child_count(node);
            if (children > 0 && ts_tree_cursor_goto_first_child(&cursor)) {
                path.push_back(node);
                remaining.push_back(children - 1);
                continue;
            }
            leave(node);
        }
        bool finished = false;
        for (;;) {
            if (path.size() == base) {
                finished = true;
                break;
            }
            if (remaining.back() > 0 && ts_tree_cursor_goto_next_sibling(&cursor)) {
                --remaining.back();
                break;
            }
            ts_tree_cursor_goto_parent(&cursor);
            const TSNode parent = path.back();
            path.pop_back();
            remaining.pop_back();
            leave(parent);
        }
        if (finished) {
            break;
        }
    }
    ts_tree_cursor_delete(&cursor);
}

// The same without outer ancestors.
template <class Enter, class Leave>
void walk_tree(TSNode root, Enter&& enter, Leave&& leave) {
    walk_tree_below({}, root, enter, leave);
}

template <class Enter>
void walk_tree(TSNode root, Enter&& enter) {
    walk_tree(root, enter, [](TSNode) {});
}

// Calls `visit(child)` for every direct child of `node`, anonymous ones included, in order.
template <class Visit>
void for_each_child(TSNode node, Visit&& visit) {
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
            visit(ts_tree_cursor_current_node(&cursor));
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
}

}  // namespace vesk::analysis
