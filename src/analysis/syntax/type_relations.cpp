/*
 * Pairs each class or trait declaration's name with the trimmed text of every supertype it names:
 * the superclass first, then the composed traits. append_type_relations handles one declaration
 * node. walk_type_relations runs it over every such node in a pre-order walk, and
 * Document::collect_type_relations appends the results to the document's own type_relations list.
 */
#include "analysis/syntax/type_relations.hpp"

#include <string_view>

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/syntax_tree.hpp"
#include "analysis/syntax/tree_walk.hpp"

namespace vesk::analysis {

namespace {

// Resolved by name once and cached. It is 0 when the grammar lacks the field, which the caller
// checks before using it.
TSFieldId superclass_field() {
    static const TSFieldId id = [] {
        constexpr std::string_view name = "superclass";
        return ts_language_field_id_for_name(vesk_language(), name.data(), static_cast<std::uint32_t>(name.size()));
    }();
    return id;
}

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

void append_relation(const Document& document, std::string_view name, TSNode type, std::vector<TypeRelation>& out) {
    // A declaration with no superclass gives a null node here, so nothing is added.
    if (ts_node_is_null(type)) return;
    const std::string_view supertype = trimmed(document.node_text(type));
    // Text that trims to empty is dropped rather than recorded as a relation to nothing.
    if (!supertype.empty()) out.push_back(TypeRelation{std::string(name), std::string(supertype)});
}

}  // namespace

void append_type_relations(const Document& document, TSNode declaration, std::vector<TypeRelation>& out) {
    const auto name = document.readable_text(field_child(declaration, fields().name));
    // A declaration without a readable, non-empty name adds no relations.
    if (!name || name->empty()) return;
    if (const TSFieldId superclass = superclass_field(); superclass != 0) {
        append_relation(document, *name, field_child(declaration, superclass), out);
    }
    // Composed traits are not a field, so each direct trait_composition child is scanned for
    // TypeExpression children, which are appended in source order.
    for_each_child(declaration, [&](TSNode composition) {
        if (std::string_view(ts_node_type(composition)) != "trait_composition") return;
        for_each_child(composition, [&](TSNode type) {
            if (node_kind(type) == NodeKind::TypeExpression) append_relation(document, *name, type, out);
        });
    });
}

std::vector<TypeRelation> walk_type_relations(const Document& document) {
    std::vector<TypeRelation> relations;
    const SyntaxTree tree = document.syntax_tree();
    // Returning true descends into every node, so declarations at any depth are found, outer
    // before inner.
    walk_tree(tree.root_node(), [&](TSNode node, std::span<const TSNode>) {
        const NodeKind kind = node_kind(node);
        if (kind == NodeKind::ClassDeclaration || kind == NodeKind::TraitDeclaration) {
            append_type_relations(document, node, relations);
        }
        return true;
    });
    return relations;
}

void Document::collect_type_relations(TSNode declaration) { append_type_relations(*this, declaration, type_relations); }

}  // namespace vesk::analysis
