// The call hierarchy: functions and methods under the cursor, their callers and their callees,
// matched by name over every document. Results are grouped per item and ordered by URI, name and
// name range.
#include <algorithm>
#include <map>
#include <tuple>

#include "analysis/analyzer.hpp"
#include "analysis/syntax/call_sites.hpp"

namespace vesk::analysis {

namespace {

bool is_callable(const Symbol& symbol) { return symbol.kind == SymbolKind::Function || symbol.kind == SymbolKind::Method; }

// Both ends are inclusive, so a position equal to range.end counts as inside.
bool contains(const Range& range, const Position& position) { return range.start <= position && position <= range.end; }

using ItemKey = std::tuple<std::string, std::string, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

// Two items fall in the same group only when URI, name and the whole selection range match. The
// map's tuple order is what orders the results by URI, name and range.
ItemKey key_of(const CallHierarchyItem& item) {
    return {item.uri, item.name, item.selection_range.start.line, item.selection_range.start.character,
            item.selection_range.end.line, item.selection_range.end.character};
}

// Entries grouped by item, in key order.
struct CallGroups {
    // Each entry holds the item built for the first symbol of its key, plus every call range added
    // for that key, in the order added.
    std::map<ItemKey, std::pair<CallHierarchyItem, std::vector<Range>>> entries;

    void add(const Symbol& symbol, const Range& range) {
        CallHierarchyItem item = hierarchy_item(symbol);
        // try_emplace leaves an existing entry untouched, so a caller with three call sites gives
        // one entry with three ranges.
        auto [at, inserted] = entries.try_emplace(key_of(item), std::move(item), std::vector<Range>{});
        at->second.second.push_back(range);
    }
};

// The difference clamps at zero instead of wrapping: saturating(3, 5) is 0. This matters for
// characters, since a multi-line range can end at a smaller column than it starts.
std::uint32_t saturating(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// The innermost function or method whose range holds the position: smallest (lines, characters)
// extent, the earlier symbol on ties.
const Symbol* caller_at(const Document& document, const Position& position) {
    const Symbol* best = nullptr;
    std::pair<std::uint32_t, std::uint32_t> best_size;
    for (const Symbol& symbol : document.symbols) {
        if (!is_callable(symbol) || !contains(symbol.range, position)) {
            continue;
        }
        const std::pair size{saturating(symbol.range.end.line, symbol.range.start.line),
                             saturating(symbol.range.end.character, symbol.range.start.character)};
        // The strict comparison keeps the earlier symbol when two sizes are equal.
        if (best == nullptr || size < best_size) {
            best = &symbol;
            best_size = size;
        }
    }
    return best;
}

}  // namespace

std::vector<CallHierarchyItem> Analyzer::prepare_call_hierarchy(std::string_view uri, std::uint32_t line,
                                                                std::uint32_t character) const {
    std::vector<CallHierarchyItem> items;
    const Document* document = this->document(uri);
    if (document == nullptr) {
        return items;
    }
    const Position position{line, character};
    for (const Symbol& symbol : document->symbols) {
        // The match is on the name's selection range, not the whole body, so the cursor must sit
        // on the name. Every matching symbol is returned.
        if (is_callable(symbol) && contains(symbol.selection_range, position)) {
            items.push_back(hierarchy_item(symbol));
        }
    }
    return items;
}

std::vector<IncomingCall> Analyzer::incoming_calls(const CallHierarchyItem& item) const {
    CallGroups groups;
    for (const Document* document : all_documents()) {
        for (const CallSite& site : document->call_sites) {
            // Matching is by name alone, so call sites of any same-named function in any document
            // count as callers.
            if (site.name != item.name) {
                continue;
            }
            // The caller is the innermost function or method around the site's start; sites
            // outside every function or method are dropped.
            if (const Symbol* caller = caller_at(*document, site.range.start)) {
                groups.add(*caller, site.range);
            }
        }
    }
    std::vector<IncomingCall> calls;
    calls.reserve(groups.entries.size());
    for (auto& [key, entry] : groups.entries) {
        calls.push_back(IncomingCall{.from = std::move(entry.first), .from_ranges = std::move(entry.second)});
    }
    return calls;
}

std::vector<OutgoingCall> Analyzer::outgoing_calls(const CallHierarchyItem& item) const {
    std::vector<OutgoingCall> calls;
    const Document* document = this->document(item.uri);
    if (document == nullptr) {
        return calls;
    }
    // The item is located in its own document by selection range only, among functions and
    // methods; if none matches, the result is empty.
    const auto symbols = std::find_if(document->symbols.begin(), document->symbols.end(), [&](const Symbol& symbol) {
        return is_callable(symbol) && symbol.selection_range == item.selection_range;
    });
    if (symbols == document->symbols.end()) {
        return calls;
    }
    const Range& body = symbols->range;
    const std::vector<const Document*> documents = all_documents();
    // The callee of a name: the first function or method so named, over all documents in order.
    std::map<std::string, const Symbol*, std::less<>> callees;
    // Misses are cached as null too, so an unknown name is searched across the documents once.
    const auto callee_named = [&](const std::string& name) -> const Symbol* {
        if (const auto found = callees.find(name); found != callees.end()) {
            return found->second;
        }
        const Symbol* callee = nullptr;
        for (const Document* candidate : documents) {
            const auto at = std::find_if(candidate->symbols.begin(), candidate->symbols.end(),
                                         [&](const Symbol& symbol) { return is_callable(symbol) && symbol.name == name; });
            if (at != candidate->symbols.end()) {
                callee = &*at;
                break;
            }
        }
        callees.emplace(name, callee);
        return callee;
    };
    CallGroups groups;
    for (const CallSite& site : document->call_sites) {
        // Only sites that overlap the body count, with strict bounds: a site that only touches the
        // body at an end is skipped.
        if (!(site.range.start < body.end && body.start < site.range.end)) {
            continue;
        }
        // Call sites whose name matches no function or method give no entry.
        if (const Symbol* callee = callee_named(site.name)) {
            groups.add(*callee, site.range);
        }
    }
    calls.reserve(groups.entries.size());
    for (auto& [key, entry] : groups.entries) {
        calls.push_back(OutgoingCall{.to = std::move(entry.first), .from_ranges = std::move(entry.second)});
    }
    return calls;
}

}  // namespace vesk::analysis
