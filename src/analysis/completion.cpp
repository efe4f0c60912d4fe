// Completion: every keyword, builtin statement, visible symbol and known module, sorted by label.
// Prefix filtering is left to the client.
#include <algorithm>

#include "analysis/analyzer.hpp"
#include "analysis/feature_records.hpp"
#include "analysis/navigation_rules.hpp"
#include "analysis/reserved_words.hpp"
#include "support/ascii.hpp"

namespace vesk::analysis {

namespace {

// The detail of a symbol item is its kind's name in ASCII lowercase.
std::string lower_kind_word(SymbolKind kind) { return support::ascii_lowercase(symbol_kind_name(kind)); }

}  // namespace

std::vector<CompletionItem> Analyzer::completions(std::string_view uri, std::uint32_t line, std::uint32_t character) const {
    std::vector<CompletionItem> items;
    // The reserve counts the fixed words and modules but not the document's symbols, so pushing
    // those may still grow the vector.
    items.reserve(reserved_keywords.size() + builtin_statement_words.size() + workspace_.module_names.size());
    for (std::string_view keyword : reserved_keywords) {
        items.push_back({std::string(keyword), "VeskScript keyword", CompletionKind::Keyword});
    }
    for (std::string_view builtin : builtin_statement_words) {
        items.push_back({std::string(builtin), "VeskScript builtin statement", CompletionKind::Builtin});
    }
    // For an unknown URI, document returns null and only keywords, builtins and modules are
    // offered.
    if (const Document* current = document(uri)) {
        const Position position{line, character};
        for (const Symbol& symbol : current->symbols) {
            if (!is_visible_at(symbol, position)) continue;
            // completion_kind_for shifts the SymbolKind value by two, past Keyword and Builtin.
            items.push_back({symbol.name, lower_kind_word(symbol.kind), completion_kind_for(symbol.kind)});
        }
    }
    for (const std::string& module : workspace_.module_names) {
        items.push_back({module, "VeskScript module", CompletionKind::Module});
    }
    // Items sort by label, then detail, then kind, and unique then drops exact repeats. For
    // example, a name declared twice with the same kind yields one item, while the same name with
    // two different kinds yields two.
    std::ranges::stable_sort(items);
    const auto duplicates = std::ranges::unique(items);
    items.erase(duplicates.begin(), duplicates.end());
    return items;
}

}  // namespace vesk::analysis
