// Type hierarchy: the classes and traits under the cursor, what they extend or compose, and what
// extends or composes them. An item sent back that does not convert answers null, as in the call
// hierarchy.
#include "lsp/server/conversions.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"

namespace vesk::lsp {

namespace {

// Items whose URI does not parse are left out.
std::vector<HierarchyItem> converted(std::vector<analysis::HierarchyItem> items) {
    std::vector<HierarchyItem> out;
    out.reserve(items.size());
    for (auto& item : items) {
        if (auto item_out = to_hierarchy_item(std::move(item))) out.push_back(std::move(*item_out));
    }
    return out;
}

}  // namespace

Reply<std::vector<HierarchyItem>> prepare_type_hierarchy(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    return converted(server.analyzer().prepare_type_hierarchy(document.uri, position.line, position.character));
}

Reply<std::optional<std::vector<HierarchyItem>>> supertypes(const Server& server, const HierarchyItemParams& params) {
    const auto item = from_hierarchy_item(params.item);
    if (!item) return std::nullopt;
    return converted(server.analyzer().supertypes(*item));
}

Reply<std::optional<std::vector<HierarchyItem>>> subtypes(const Server& server, const HierarchyItemParams& params) {
    const auto item = from_hierarchy_item(params.item);
    if (!item) return std::nullopt;
    return converted(server.analyzer().subtypes(*item));
}

}  // namespace vesk::lsp
