// The type hierarchy: the classes and traits under the cursor, what they extend or compose, and
// what extends or composes them. Name-based over all documents; a name resolves to its first class
// or trait in all_documents order (open documents first).
#include <algorithm>

#include "analysis/analyzer.hpp"

namespace vesk::analysis {

namespace {

bool is_type(SymbolKind kind) { return kind == SymbolKind::Class || kind == SymbolKind::Trait; }

bool contains_inclusive(const Range& range, Position position) {
    return range.start <= position && position <= range.end;
}

// Items grouped by their key (the first of equal keys kept) and handed out in key order.
class ItemGroups {
public:
    void add(const Symbol& symbol) { items_.push_back(hierarchy_item(symbol)); }
    std::vector<TypeHierarchyItem> take() && {
        const auto by_key = [](const TypeHierarchyItem& a, const TypeHierarchyItem& b) {
            return type_hierarchy_key(a) < type_hierarchy_key(b);
        };
        std::ranges::stable_sort(items_, by_key);
        const auto repeated = std::ranges::unique(items_, [](const TypeHierarchyItem& a, const TypeHierarchyItem& b) {
            return type_hierarchy_key(a) == type_hierarchy_key(b);
        });
        items_.erase(repeated.begin(), repeated.end());
        return std::move(items_);
    }

private:
    std::vector<TypeHierarchyItem> items_;
};

}  // namespace

std::vector<TypeHierarchyItem> Analyzer::prepare_type_hierarchy(std::string_view uri, std::uint32_t line,
                                                                std::uint32_t character) const {
    std::vector<TypeHierarchyItem> items;
    const Document* current = document(uri);
    if (current == nullptr) return items;
    const Position at{line, character};
    for (const Symbol& symbol : current->symbols) {
        if (is_type(symbol.kind) && contains_inclusive(symbol.selection_range, at)) {
            items.push_back(hierarchy_item(symbol));
        }
    }
    return items;
}

std::vector<TypeHierarchyItem> Analyzer::supertypes(const TypeHierarchyItem& item) const {
    ItemGroups groups;
    const Document* declaring = document(item.uri);
    if (declaring == nullptr) return {};
    for (const TypeRelation& relation : declaring->type_relations) {
        if (relation.name != item.name) continue;
        if (const Symbol* supertype = first_type_declaration(relation.supertype)) groups.add(*supertype);
    }
    return std::move(groups).take();
}

std::vector<TypeHierarchyItem> Analyzer::subtypes(const TypeHierarchyItem& item) const {
    ItemGroups groups;
    for (const Document* candidate : all_documents()) {
        for (const TypeRelation& relation : candidate->type_relations) {
            if (relation.supertype != item.name) continue;
            if (const Symbol* subtype = first_type_declaration(relation.name)) groups.add(*subtype);
        }
    }
    return std::move(groups).take();
}

}  // namespace vesk::analysis
