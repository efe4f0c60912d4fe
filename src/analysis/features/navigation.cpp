// Go to definition, references and rename: name-based, on the word under the cursor and the
// declarations collected per document.
#include <algorithm>
#include <utility>

#include "analysis/analyzer.hpp"
#include "analysis/feature_records.hpp"
#include "analysis/features/navigation_rules.hpp"
#include "analysis/syntax/positions.hpp"
#include "analysis/syntax/reserved_words.hpp"
#include "support/identifier_text.hpp"

namespace vesk::analysis {

namespace {

// (line span, column span) of a scope, each saturating at zero; compared line span first.
std::pair<std::uint32_t, std::uint32_t> scope_size(const Range& scope) {
    const auto saturating = [](std::uint32_t to, std::uint32_t from) { return to > from ? to - from : 0u; };
    return {saturating(scope.end.line, scope.start.line), saturating(scope.end.character, scope.start.character)};
}

// Whether `candidate`, met later in the symbol list, is a better declaration than `best`:
// inner scopes win, and among equals the later declaration wins.
bool replaces(const Symbol& candidate, const Symbol& best) {
    if (candidate.scope && !best.scope) return true;
    if (candidate.scope.has_value() != best.scope.has_value()) return false;
    if (candidate.scope) {
        const auto candidate_size = scope_size(*candidate.scope);
        const auto best_size = scope_size(*best.scope);
        if (candidate_size != best_size) return candidate_size < best_size;
    }
    return best.selection_range.start < candidate.selection_range.start;
}

Location location_of(const Symbol& symbol) { return Location{symbol.uri, symbol.selection_range}; }

// Where an imported name is declared: the first symbol of that name in the module it comes from.
std::optional<Location> imported_declaration(const Analyzer& analyzer, const Document& document, std::string_view word) {
    for (const Import& import : document.imports) {
        for (const ImportedName& imported : import.names) {
            if (imported.local_name != word) continue;
            const std::optional<std::string> uri = analyzer.workspace().resolve_module_uri(import.module);
            if (!uri) return std::nullopt;
            const Document* module = analyzer.document(*uri);
            if (module == nullptr) return std::nullopt;
            const auto declared = std::ranges::find(module->symbols, imported.name, &Symbol::name);
            if (declared == module->symbols.end()) return std::nullopt;
            return location_of(*declared);
        }
    }
    return std::nullopt;
}

}  // namespace

bool is_visible_at(const Symbol& symbol, Position position) {
    if (!symbol.scope) return true;
    return symbol.scope->start <= position && position <= symbol.scope->end && !(position < symbol.selection_range.start);
}

const Symbol* best_visible_declaration(const Document& document, std::string_view word, Position position) {
    const Symbol* best = nullptr;
    for (const Symbol& symbol : document.symbols) {
        if (symbol.name != word || !is_visible_at(symbol, position)) continue;
        if (best == nullptr || replaces(symbol, *best)) best = &symbol;
    }
    return best;
}

const Symbol* best_visible_declaration(std::span<const Symbol* const> candidates, Position position) {
    const Symbol* best = nullptr;
    for (const Symbol* symbol : candidates) {
        if (!is_visible_at(*symbol, position)) continue;
        if (best == nullptr || replaces(*symbol, *best)) best = symbol;
    }
    return best;
}

VisibleDeclarations::VisibleDeclarations(std::span<const Symbol* const> candidates) : candidates_(candidates) {
    for (std::uint32_t i = 0; i < candidates.size(); ++i) {
        const Symbol& symbol = *candidates[i];
        if (symbol.scope) {
            scoped_.push_back(i);
        } else if (best_unscoped_ == nullptr || replaces(symbol, *best_unscoped_)) {
            // Every unscoped declaration is visible everywhere: the best of them is fixed.
            best_unscoped_ = &symbol;
        }
    }
    const auto scope_start = [&](std::uint32_t i) { return candidates_[i]->scope->start; };
    std::ranges::stable_sort(scoped_, {}, scope_start);
    leaves_ = 1;
    while (leaves_ < scoped_.size()) leaves_ *= 2;
    latest_end_.assign(2 * leaves_, Position{});
    for (std::size_t i = 0; i < scoped_.size(); ++i) latest_end_[leaves_ + i] = candidates_[scoped_[i]]->scope->end;
    for (std::size_t k = leaves_ - 1; k >= 1; --k) latest_end_[k] = std::max(latest_end_[2 * k], latest_end_[2 * k + 1]);
}

const Symbol* VisibleDeclarations::best(Position position) const {
    // The scoped declarations that start at or before the position are a prefix of scoped_; of
    // those, the ones whose scope ends at or after it are found by descending only into subtrees
    // whose latest end reaches it.
    const auto starts_after = std::ranges::upper_bound(scoped_, position, {},
                                                       [&](std::uint32_t i) { return candidates_[i]->scope->start; });
    const auto prefix = static_cast<std::size_t>(starts_after - scoped_.begin());
    if (prefix == 0) return best_unscoped_;
    std::vector<std::uint32_t> holding;  // indexes into candidates_
    {
        struct Span {
            std::size_t node, first, size;  // tree node and the leaves below it
        };
        std::vector<Span> pending{{1, 0, leaves_}};
        while (!pending.empty()) {
            const Span span = pending.back();
            pending.pop_back();
            if (span.first >= prefix || latest_end_[span.node] < position) continue;
            if (span.size == 1) {
                holding.push_back(scoped_[span.first]);
                continue;
            }
            const std::size_t half = span.size / 2;
            pending.push_back({2 * span.node + 1, span.first + half, half});
            pending.push_back({2 * span.node, span.first, half});
        }
    }
    // The same choice as best_visible_declaration, in the same order: a visible scoped declaration
    // always wins over an unscoped one.
    std::ranges::sort(holding);
    const Symbol* best = nullptr;
    for (const std::uint32_t i : holding) {
        const Symbol& symbol = *candidates_[i];
        if (!is_visible_at(symbol, position)) continue;
        if (best == nullptr || replaces(symbol, *best)) best = &symbol;
    }
    return best != nullptr ? best : best_unscoped_;
}

bool is_rename_identifier(std::string_view text) {
    return support::is_identifier(text) && !is_reserved_word(text);
}

std::optional<Location> Analyzer::definition(std::string_view uri, std::uint32_t line, std::uint32_t character) const {
    const Document* current = document(uri);
    if (current == nullptr) return std::nullopt;
    const std::optional<std::string> word = current->word_at(line, character);
    if (!word) return std::nullopt;

    if (const Symbol* best = best_visible_declaration(*current, *word, Position{line, character})) {
        if (best->kind == SymbolKind::Import) {
            if (auto imported = imported_declaration(*this, *current, *word)) return imported;
        }
        return location_of(*best);
    }

    // Nothing visible here: the first declaration of that name anywhere.
    for (const Document* candidate : all_documents()) {
        const auto found = std::ranges::find(candidate->symbols, *word, &Symbol::name);
        if (found != candidate->symbols.end()) return location_of(*found);
    }
    return std::nullopt;
}

std::vector<Location> Analyzer::references(std::string_view uri, std::uint32_t line, std::uint32_t character,
                                           bool include_declaration) const {
    std::vector<Location> locations;
    const Document* current = document(uri);
    if (current == nullptr) return locations;
    const std::optional<std::string> word = current->word_at(line, character);
    if (!word) return locations;

    const std::optional<Location> declaration = definition(uri, line, character);
    if (declaration) {
        if (const Document* declaring = document(declaration->uri)) {
            const auto symbol = std::ranges::find(declaring->symbols, declaration->range, &Symbol::selection_range);
            if (symbol != declaring->symbols.end() && symbol->scope) {
                // A local: only the occurrences within its scope.
                const Range scope = *symbol->scope;
                for (const Range& occurrence : declaring->word_ranges(*word)) {
                    if (!(occurrence.start < scope.end && scope.start < occurrence.end)) continue;
                    if (!include_declaration && occurrence == declaration->range) continue;
                    locations.push_back(Location{declaration->uri, occurrence});
                }
                return locations;
            }
        }
    }

    for (const Document* candidate : all_documents()) {
        const bool declares = declaration && !include_declaration && candidate->uri == declaration->uri;
        for (const Range& occurrence : candidate->word_ranges(*word)) {
            if (declares && occurrence == declaration->range) continue;
            locations.push_back(Location{candidate->uri, occurrence});
        }
    }
    return locations;
}

std::optional<Range> Analyzer::prepare_rename(std::string_view uri, std::uint32_t line, std::uint32_t character) const {
    const Document* current = document(uri);
    if (current == nullptr) return std::nullopt;
    const std::optional<std::string> word = current->word_at(line, character);
    const std::optional<Range> range = current->word_range(line, character);
    if (!word || !range || !is_rename_identifier(*word)) return std::nullopt;
    if (!definition(uri, line, character)) return std::nullopt;
    return range;
}

std::expected<std::vector<WorkspaceTextEdit>, RejectedRenameName> Analyzer::rename(std::string_view uri, std::uint32_t line,
                                                                                   std::uint32_t character,
                                                                                   std::string_view new_name) const {
    if (!is_rename_identifier(new_name)) return std::unexpected(RejectedRenameName{std::string(new_name)});
    std::vector<WorkspaceTextEdit> edits;
    const Document* current = document(uri);
    if (current == nullptr || !prepare_rename(uri, line, character)) return edits;
    const std::optional<std::string> word = current->word_at(line, character);
    if (!word) return edits;

    // Keep only the occurrences whose text is still the word (stale or shifted ranges drop out).
    // A module path names a file, which the rename does not move: it is never edited.
    const Document* last = nullptr;
    for (Location& location : references(uri, line, character, true)) {
        if (last == nullptr || last->uri != location.uri) last = document(location.uri);
        if (last == nullptr) continue;
        const bool in_module_path = std::ranges::any_of(last->imports, [&](const Import& import) {
            return import.module_range.start <= location.range.start && location.range.end <= import.module_range.end;
        });
        if (in_module_path) continue;
        const auto start = last->byte_for_position(location.range.start);
        const auto end = last->byte_for_position(location.range.end);
        if (!start || !end || *start > *end || std::string_view(last->text).substr(*start, *end - *start) != *word) {
            continue;
        }
        edits.push_back(WorkspaceTextEdit{std::move(location.uri), location.range, std::string(new_name)});
    }
    return edits;
}

}  // namespace vesk::analysis
