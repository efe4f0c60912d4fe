// Hover, completion and completion resolve.
#include <set>

#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/protocol.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {

namespace {

// Rendered documentation already in the cache; nothing is served in an untrusted workspace.
const std::string* cached_documentation(const Server& server, const std::filesystem::path& path) {
    if (!server.workspace_trusted) return nullptr;
    const auto found = server.documentation_cache.find(path);
    return found == server.documentation_cache.end() ? nullptr : &found->second;
}

// The last component of a module name.
std::string_view module_leaf(std::string_view module) {
    const auto slash = module.rfind('/');
    return slash == std::string_view::npos ? module : module.substr(slash + 1);
}

}  // namespace

Result<> handle_hover(Server& server, Request& request) {
    auto params = decode_text_document_position(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    const auto& [document, position] = *params;
    // Module and symbol documentation come before the analysis hover once documentation is
    // rendered; until then the analysis hover answers alone.
    auto hover = server.analyzer.hover(document.uri, position.line, position.character);
    if (!hover) return answer(server, request, nullptr);
    return answer(server, request, {{"contents", hover->contents}, {"range", encode_range(hover->range)}});
}

Result<> handle_completion(Server& server, Request& request) {
    auto params = decode_text_document_position(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    const auto& [document, position] = *params;

    // Only modules whose file name matches a cached rendering can carry documentation, so only
    // those are resolved on disk.
    std::set<std::string, std::less<>> documented_leaves;
    if (server.workspace_trusted) {
        for (const auto& [path, text] : server.documentation_cache) documented_leaves.insert(path.stem().string());
    }

    json items = json::array();
    for (const auto& item : server.analyzer.completions(document.uri, position.line, position.character)) {
        json converted = to_completion_item(item);
        if (item.kind == analysis::CompletionKind::Module && documented_leaves.contains(module_leaf(item.label))) {
            if (auto path = server.analyzer.workspace().resolve_module_path(item.label)) {
                if (const std::string* text = cached_documentation(server, *path)) converted["documentation"] = markdown(*text);
            }
        }
        items.push_back(std::move(converted));
    }
    return answer(server, request, std::move(items));
}

Result<> handle_completion_resolve(Server& server, Request& request) {
    auto params = decode_completion_item(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    json item = std::move(params->item);
    if (!params->has_documentation && params->kind == module_completion_item_kind) {
        if (auto path = server.analyzer.workspace().resolve_module_path(params->label)) {
            if (const std::string* text = cached_documentation(server, *path)) item["documentation"] = markdown(*text);
        }
    }
    return answer(server, request, std::move(item));
}

}  // namespace vesk::lsp
