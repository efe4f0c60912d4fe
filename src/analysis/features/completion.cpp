// Completion: every keyword, builtin statement, visible symbol and known module, sorted by label.
// Prefix filtering is left to the client; after a "/" module items replace the whole module path
// typed so far.
#include <algorithm>
#include <array>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>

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

// The module path typed just before the cursor (identifier characters and "/", back from it),
// when it holds a "/".
std::optional<Range> typed_module_path(const Document& document, Position cursor) {
    const auto byte = document.byte_for_position(cursor);
    if (!byte) return std::nullopt;
    const std::string_view text = document.text;
    std::size_t start = *byte;
    bool slash = false;
    for (;;) {
        if (start > 0 && text[start - 1] == '/') {
            --start;
            slash = true;
        } else if (const std::size_t length = support::identifier_character_before(text, start)) {
            start -= length;
        } else {
            break;
        }
    }
    if (!slash) return std::nullopt;
    return Range{document.position_at(start), cursor};
}

}  // namespace

CompletionItem CompletionEntries::item(const CompletionEntry& entry) const {
    std::optional<Range> replace_range;
    if (entry.kind == CompletionKind::Module) replace_range = module_path;
    return CompletionItem{std::string(entry.label), std::string(entry.detail), entry.kind, replace_range};
}

CompletionEntries Analyzer::completion_entries(std::string_view uri, std::uint32_t line, std::uint32_t character) const {
    // The fixed words and the visible symbols are sorted, then merged with the module paths, which
    // the workspace keeps sorted; the entries compare by label, detail and kind, and only entries
    // equal in all three compare equal, of which one remains.
    std::vector<CompletionEntry> words;
    words.reserve(reserved_keywords.size() + builtin_statement_words.size());
    for (std::string_view keyword : reserved_keywords) {
        words.push_back({keyword, "VeskScript keyword", CompletionKind::Keyword});
    }
    for (std::string_view builtin : builtin_statement_words) {
        words.push_back({builtin, "VeskScript builtin statement", CompletionKind::Builtin});
    }
    const Position position{line, character};
    CompletionEntries found;
    if (const Document* current = document(uri)) {
        found.module_path = typed_module_path(*current, position);
        for (const Symbol& symbol : current->symbols) {
            if (!is_visible_at(symbol, position)) continue;
            words.push_back({symbol.name, lower_kind_word(symbol.kind), completion_kind_for(symbol.kind)});
        }
    }
    std::ranges::sort(words);
    found.entries.reserve(words.size() + workspace_.module_names.size());
    const auto modules = workspace_.module_names | std::views::transform([](const std::string& module) {
                             return CompletionEntry{module, "VeskScript module", CompletionKind::Module};
                         });
    std::ranges::merge(words, modules, std::back_inserter(found.entries));
    const auto duplicates = std::ranges::unique(found.entries);
    found.entries.erase(duplicates.begin(), duplicates.end());
    return found;
}

std::vector<CompletionItem> Analyzer::completions(std::string_view uri, std::uint32_t line, std::uint32_t character) const {
    const CompletionEntries found = completion_entries(uri, line, character);
    std::vector<CompletionItem> items;
    items.reserve(found.entries.size());
    for (const CompletionEntry& entry : found.entries) items.push_back(found.item(entry));
    return items;
}

}  // namespace vesk::analysis
