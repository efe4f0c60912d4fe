// Type relations: what each class or trait extends or composes, collected by the document walk,
// and the items the type hierarchy hands out.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <tree_sitter/api.h>

#include "analysis/types.hpp"

namespace vesk::analysis {

struct Document;

// `name` extends (superclass) or composes (trait) `supertype`, both as written in the text.
struct TypeRelation {
    std::string name;
    std::string supertype;  // whitespace-trimmed, generic arguments and qualifiers kept
    bool operator==(const TypeRelation&) const = default;
};

// The order hierarchy results are grouped and sorted in: URI, name, then the selection range's
// start line, start character, end line and end character; text compared byte-wise.
inline auto type_hierarchy_key(const TypeHierarchyItem& item) {
    return std::tie(item.uri, item.name, item.selection_range.start.line, item.selection_range.start.character,
                    item.selection_range.end.line, item.selection_range.end.character);
}

// The relations one class or trait declaration node states, appended to `out`: its superclass,
// then each composed trait in order. Nothing when the declaration has no readable name.
void append_type_relations(const Document& document, TSNode declaration, std::vector<TypeRelation>& out);

// The relations of every class and trait declaration of the document's tree, found by a walk of
// the whole tree (pre-order). The collection walk keeps the same list in `Document::type_relations`.
std::vector<TypeRelation> walk_type_relations(const Document& document);

}  // namespace vesk::analysis
