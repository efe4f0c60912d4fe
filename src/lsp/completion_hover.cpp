// Hover, completion and completion resolve.
#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {

namespace {

// The last component of a module name.
std::string_view module_leaf(std::string_view module) {
    const auto slash = module.rfind('/');
    return slash == std::string_view::npos ? module : module.substr(slash + 1);
}

// The cached rendering of the module a completion label names.
const std::string* module_documentation(const Server& server, const std::string& module) {
    auto path = server.analyzer().workspace().resolve_module_path(module);
    return path ? server.cached_documentation(*path) : nullptr;
}

}  // namespace

Reply<std::optional<Hover>> hover(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    // Module and symbol documentation come before the analysis hover once documentation is
    // rendered; until then the analysis hover answers alone.
    auto found = server.analyzer().hover(document.uri, position.line, position.character);
    if (!found) return std::nullopt;
    return Hover{std::move(found->contents), found->range};
}

Reply<std::vector<CompletionItem>> completion(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    // Only modules whose file name matches a cached rendering can carry documentation, so only
    // those are resolved on disk.
    const auto documented = server.documented_stems();
    std::vector<CompletionItem> items;
    for (auto& item : server.analyzer().completions(document.uri, position.line, position.character)) {
        const bool module = item.kind == analysis::CompletionKind::Module;
        CompletionItem converted = to_completion_item(std::move(item));
        if (module && documented.contains(module_leaf(converted.label))) {
            if (const std::string* text = module_documentation(server, converted.label)) {
                converted.documentation = MarkupContent{*text};
            }
        }
        items.push_back(std::move(converted));
    }
    return items;
}

Reply<json> completion_resolve(const Server& server, const CompletionItemParams& params) {
    json item = params.item;
    if (!params.has_documentation && params.kind == module_completion_item_kind) {
        if (const std::string* text = module_documentation(server, params.label)) item["documentation"] = MarkupContent{*text};
    }
    return item;
}

}  // namespace vesk::lsp
