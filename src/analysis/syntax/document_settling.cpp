// Settling provisional open documents. A keystroke that leaves syntax errors is parsed from the
// previous tree like any other, but error recovery that meets reused subtrees can take another way
// than a fresh parse would, so the document it gives is provisional. Settling parses the text
// afresh. When the fresh tree has exactly the provisional tree's shape (kinds, extents, flags and
// fields of every node), everything collected from the provisional tree is what collecting the
// fresh one gives, as the collection reads nothing but the tree's shape and the text: only the
// flag changes. Otherwise the document is collected again from the fresh tree.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/analyzer.hpp"

namespace vesk::analysis {

namespace {

bool same_node(TSNode a, TSNode b) {
    const TSPoint as = ts_node_start_point(a), bs = ts_node_start_point(b);
    const TSPoint ae = ts_node_end_point(a), be = ts_node_end_point(b);
    return ts_node_symbol(a) == ts_node_symbol(b) && ts_node_start_byte(a) == ts_node_start_byte(b) &&
           ts_node_end_byte(a) == ts_node_end_byte(b) && as.row == bs.row && as.column == bs.column &&
           ae.row == be.row && ae.column == be.column && ts_node_is_missing(a) == ts_node_is_missing(b) &&
           ts_node_is_extra(a) == ts_node_is_extra(b) && ts_node_has_error(a) == ts_node_has_error(b);
}

// Whether the two trees have the same nodes in the same places, with the same fields; none when
// `stop` answered true first.
std::optional<bool> same_shape(TSNode a, TSNode b, const std::function<bool()>& stop) {
    using Cursor = std::unique_ptr<TSTreeCursor, void (*)(TSTreeCursor*)>;
    const auto cursor = [](TSNode node) {
        return Cursor(new TSTreeCursor(ts_tree_cursor_new(node)), [](TSTreeCursor* owned) {
            ts_tree_cursor_delete(owned);
            delete owned;
        });
    };
    const Cursor x = cursor(a), y = cursor(b);
    constexpr std::size_t nodes_between_stops = 2048;
    for (std::size_t visited = 1;; ++visited) {
        if (visited % nodes_between_stops == 0 && stop()) return std::nullopt;
        if (!same_node(ts_tree_cursor_current_node(x.get()), ts_tree_cursor_current_node(y.get())) ||
            ts_tree_cursor_current_field_id(x.get()) != ts_tree_cursor_current_field_id(y.get())) {
            return false;
        }
        const bool down = ts_tree_cursor_goto_first_child(x.get());
        if (down != ts_tree_cursor_goto_first_child(y.get())) return false;
        if (down) continue;
        for (;;) {
            const bool along = ts_tree_cursor_goto_next_sibling(x.get());
            if (along != ts_tree_cursor_goto_next_sibling(y.get())) return false;
            if (along) break;
            // Both cursors stand at the same depth, having moved alike.
            const bool up = ts_tree_cursor_goto_parent(x.get());
            ts_tree_cursor_goto_parent(y.get());
            if (!up) return true;
        }
    }
}

}  // namespace

std::vector<std::string> Analyzer::provisional_documents() const {
    std::vector<std::string> found;
    for (const auto& [uri, document] : documents_) {
        if (document.provisional) found.push_back(uri);
    }
    return found;
}

std::optional<bool> Analyzer::settle_document(std::string_view uri, const std::function<bool()>& stop) {
    const auto found = documents_.find(uri);
    if (found == documents_.end() || !found->second.provisional) return false;
    Document& provisional = found->second;
    BudgetedParse parsed = parse_vesk_within(provisional.text, parse_budget(provisional.text.size()), stop);
    if (parsed.over_budget) {
        // Too hard for a fresh parse: what a fresh open of the text gives, settled for good.
        Document exact = parse_workspace_document(
            workspace_, found->first, provisional.text,
            ParseStart{.tree = {}, .previous = nullptr, .keep_facts = true, .over_budget = true, .budget = {}});
        const bool changed = exact.diagnostics != provisional.diagnostics;
        store_open(found->first, std::move(exact));
        return changed;
    }
    SyntaxTree fresh = std::move(parsed.tree);
    if (!fresh) return std::nullopt;
    const std::optional<bool> same = same_shape(fresh.root_node(), provisional.tree.root_node(), stop);
    if (!same) return std::nullopt;
    if (*same) {
        provisional.provisional = false;
        return false;
    }
    Document exact = parse_workspace_document(
        workspace_, found->first, provisional.text,
        ParseStart{.tree = std::move(fresh), .previous = nullptr, .keep_facts = true, .over_budget = false, .budget = {}});
    const bool changed = exact.diagnostics != provisional.diagnostics;
    store_open(found->first, std::move(exact));
    return changed;
}

}  // namespace vesk::analysis
