// Type hierarchy: the classes and traits under the cursor, what they extend or compose, and what
// extends or composes them.
#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {

namespace {

// Items whose URI does not parse are left out.
std::vector<TypeHierarchyItem> converted(std::vector<analysis::TypeHierarchyItem> items) {
    std::vector<TypeHierarchyItem> out;
    out.reserve(items.size());
    for (auto& item : items) {
        if (auto item_out = to_type_hierarchy_item(std::move(item))) out.push_back(std::move(*item_out));
    }
    return out;
}

}  // namespace

Reply<std::vector<TypeHierarchyItem>> prepare_type_hierarchy(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    return converted(server.analyzer().prepare_type_hierarchy(document.uri, position.line, position.character));
}

Reply<std::optional<std::vector<TypeHierarchyItem>>> supertypes(const Server& server, const TypeHierarchyItemParams& params) {
    const auto item = from_type_hierarchy_item(params.item);
    if (!item) return std::nullopt;
    return converted(server.analyzer().supertypes(*item));
}

Reply<std::optional<std::vector<TypeHierarchyItem>>> subtypes(const Server& server, const TypeHierarchyItemParams& params) {
    const auto item = from_type_hierarchy_item(params.item);
    if (!item) return std::nullopt;
    return converted(server.analyzer().subtypes(*item));
}

}  // namespace vesk::lsp
