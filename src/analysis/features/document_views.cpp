// Views of the collected facts for the editor: folding, selection ranges, the outline of one
// document and the symbol search over all documents.
#include <algorithm>

#include "analysis/analyzer.hpp"
#include "analysis/feature_records.hpp"
#include "analysis/features/folding.hpp"
#include "analysis/features/selection.hpp"
#include "support/ascii.hpp"
#include "support/identifier_text.hpp"

namespace vesk::analysis {

std::vector<FoldingRange> Analyzer::folding_ranges(std::string_view uri) const {
    const Document* current = document(uri);
    if (current == nullptr) return {};
    return analysis::folding_ranges(*current);
}

std::vector<SelectionRange> Analyzer::selection_ranges(std::string_view uri, std::span<const Position> positions) const {
    std::vector<SelectionRange> result;
    const Document* current = document(uri);
    if (current == nullptr) return result;
    const SyntaxTree tree = current->syntax_tree();
    for (const Position& position : positions) {
        const std::optional<std::size_t> byte = current->byte_for_position(position);
        if (!byte) continue;
        std::vector<Range> ranges;
        collect_selection_ranges(*current, tree.root_node(), *byte, ranges);
        const auto repeated = std::ranges::unique(ranges);
        ranges.erase(repeated.begin(), repeated.end());
        if (ranges.empty()) continue;
        // Outermost first in the list; each range's parent is the one before it.
        std::unique_ptr<SelectionRange> chain;
        for (const Range& range : ranges) {
            auto inner = std::make_unique<SelectionRange>();
            inner->range = range;
            inner->parent = std::move(chain);
            chain = std::move(inner);
        }
        result.push_back(std::move(*chain));
    }
    return result;
}

std::span<const Symbol> Analyzer::document_symbols(std::string_view uri) const {
    const Document* current = document(uri);
    if (current == nullptr) return {};
    return current->symbols;
}

std::vector<const Symbol*> Analyzer::workspace_symbols(std::string_view query) const {
    // A substring search under simple case folding; ASCII names are compared in place, without
    // folding each into a copy.
    const std::string needle = support::fold_case(query);
    std::string folded;
    const auto contains_needle = [&](std::string_view name) {
        if (std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80U; })) {
            return !std::ranges::search(name, needle, {}, support::ascii_lower).empty();
        }
        folded = support::fold_case(name);
        return folded.find(needle) != std::string::npos;
    };
    std::vector<const Symbol*> found;
    for (const Document* candidate : all_documents()) {
        for (const Symbol& symbol : candidate->symbols) {
            if (needle.empty() || contains_needle(symbol.name)) found.push_back(&symbol);
        }
    }
    return found;
}

}  // namespace vesk::analysis
