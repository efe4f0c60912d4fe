// Completion: every keyword, builtin statement, visible symbol and known module, sorted by label.
// Prefix filtering is left to the client; module items replace the whole module path typed so far.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "analysis/analyzer.hpp"
#include "analysis/feature_records.hpp"
#include "analysis/features/navigation_rules.hpp"
#include "analysis/syntax/reserved_words.hpp"
#include "support/ascii.hpp"
#include "support/identifier_text.hpp"

namespace vesk::analysis {

namespace {

// The kind of a symbol as its completion detail: the kind's name in lower case.
std::string_view lower_kind_word(SymbolKind kind) {
    static const auto words = [] {
        std::array<std::string, static_cast<std::size_t>(SymbolKind::Import) + 1> lowered;
        for (std::size_t i = 0; i < lowered.size(); ++i) {
            lowered[i] = support::ascii_lowercase(symbol_kind_name(static_cast<SymbolKind>(i)));
        }
        return lowered;
    }();
    return words[static_cast<std::size_t>(kind)];
}

// An item before it is made: its texts are borrowed, so sorting and removing duplicates move no
// strings, and only the items that remain are built.
struct Candidate {
    std::string_view label;
    std::string_view detail;
    CompletionKind kind;

    bool operator==(const Candidate&) const = default;
    auto operator<=>(const Candidate& other) const {
        return std::tie(label, detail, kind) <=> std::tie(other.label, other.detail, other.kind);
    }
};

// The module path typed just before the cursor: identifier characters and "/", back from it.
Range typed_module_path(const Document& document, Position cursor) {
    const auto byte = document.byte_for_position(cursor);
    if (!byte) return Range{cursor, cursor};
    const std::string_view text = document.text;
    std::size_t start = *byte;
    for (;;) {
        if (start > 0 && text[start - 1] == '/') {
            --start;
        } else if (const std::size_t length = support::identifier_character_before(text, start)) {
            start -= length;
        } else {
            break;
        }
    }
    return Range{document.position_at(start), cursor};
}

}  // namespace

std::vector<CompletionItem> Analyzer::completions(std::string_view uri, std::uint32_t line, std::uint32_t character) const {
    std::vector<Candidate> candidates;
    candidates.reserve(reserved_keywords.size() + builtin_statement_words.size() + workspace_.module_names.size());
    for (std::string_view keyword : reserved_keywords) {
        candidates.push_back({keyword, "VeskScript keyword", CompletionKind::Keyword});
    }
    for (std::string_view builtin : builtin_statement_words) {
        candidates.push_back({builtin, "VeskScript builtin statement", CompletionKind::Builtin});
    }
    const Position position{line, character};
    Range module_path{position, position};
    if (const Document* current = document(uri)) {
        module_path = typed_module_path(*current, position);
        for (const Symbol& symbol : current->symbols) {
            if (!is_visible_at(symbol, position)) continue;
            candidates.push_back({symbol.name, lower_kind_word(symbol.kind), completion_kind_for(symbol.kind)});
        }
    }
    for (const std::string& module : workspace_.module_names) {
        candidates.push_back({module, "VeskScript module", CompletionKind::Module});
    }
    // Sorted by label, detail and kind, every detail being present, as the items compare. Only
    // candidates equal in all three compare equal, and of those one remains, so the order among
    // them (the sort is not stable) cannot show.
    std::ranges::sort(candidates);
    const auto duplicates = std::ranges::unique(candidates);
    candidates.erase(duplicates.begin(), duplicates.end());

    std::vector<CompletionItem> items;
    items.reserve(candidates.size());
    for (const Candidate& candidate : candidates) {
        std::optional<Range> replace_range;
        if (candidate.kind == CompletionKind::Module) replace_range = module_path;
        items.push_back({std::string(candidate.label), std::string(candidate.detail), candidate.kind, replace_range});
    }
    return items;
}

}  // namespace vesk::analysis
