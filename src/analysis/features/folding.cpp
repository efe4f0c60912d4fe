#include "analysis/features/folding.hpp"

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/tree_walk.hpp"

namespace vesk::analysis {
namespace {

std::string_view fold_kind(NodeKind kind) {
    switch (kind) {
        case NodeKind::Block:
        case NodeKind::ClassBody:
        case NodeKind::TraitBody:
        case NodeKind::DictLiteral:
        case NodeKind::ParameterList:
        case NodeKind::SwitchStatement: return "region";
        case NodeKind::Comment: return "comment";
        default: return {};
    }
}

}  // namespace

void collect_folding(const Document& document, TSNode node, std::vector<FoldingRange>& out) {
    // Folds nest as deep as the text; those inside max_nesting_depth others are left out.
    std::vector<bool> folded;  // per node entered and not yet left: whether it gave a fold
    std::size_t depth = 0;     // folds around the current node
    walk_tree(
        node,
        [&](TSNode current, std::span<const TSNode> /*ancestors*/) {
            const std::string_view kind = fold_kind(node_kind(current));
            const bool folds = !kind.empty() && depth < max_nesting_depth &&
                               ts_node_start_point(current).row < ts_node_end_point(current).row;
            if (folds) {
                const Range range = document.node_range(current);
                out.push_back(FoldingRange{kind, range.start.line, range.start.character, range.end.line, range.end.character});
                ++depth;
            }
            folded.push_back(folds);
            return true;
        },
        [&](TSNode) {
            if (folded.back()) --depth;
            folded.pop_back();
        });
}

std::vector<FoldingRange> folding_ranges(const Document& document) {
    std::vector<FoldingRange> out;
    const SyntaxTree tree = document.syntax_tree();
    collect_folding(document, tree.root_node(), out);
    return out;
}

}  // namespace vesk::analysis
