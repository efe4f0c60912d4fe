// Call hierarchy: the functions and methods under the cursor, their callers and their callees.
// Items travel through the client and back as they are; an item that does not convert back
// answers null.
#include "lsp/server/conversions.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"

namespace vesk::lsp {

Reply<std::vector<HierarchyItem>> prepare_call_hierarchy(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    std::vector<HierarchyItem> items;
    for (auto& item : server.analyzer().prepare_call_hierarchy(document.uri, position.line, position.character)) {
        if (auto converted = to_hierarchy_item(std::move(item))) items.push_back(std::move(*converted));
    }
    return items;
}

Reply<std::optional<std::vector<CallHierarchyIncomingCall>>> incoming_calls(const Server& server,
                                                                            const HierarchyItemParams& params) {
    const auto item = from_hierarchy_item(params.item);
    if (!item) return std::nullopt;
    std::vector<CallHierarchyIncomingCall> calls;
    for (auto& call : server.analyzer().incoming_calls(*item)) {
        if (auto from = to_hierarchy_item(std::move(call.from))) calls.push_back({std::move(*from), std::move(call.from_ranges)});
    }
    return calls;
}

Reply<std::optional<std::vector<CallHierarchyOutgoingCall>>> outgoing_calls(const Server& server,
                                                                            const HierarchyItemParams& params) {
    const auto item = from_hierarchy_item(params.item);
    if (!item) return std::nullopt;
    std::vector<CallHierarchyOutgoingCall> calls;
    for (auto& call : server.analyzer().outgoing_calls(*item)) {
        if (auto to = to_hierarchy_item(std::move(call.to))) calls.push_back({std::move(*to), std::move(call.from_ranges)});
    }
    return calls;
}

}  // namespace vesk::lsp
