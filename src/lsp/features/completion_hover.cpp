// Hover, completion and completion resolve, with the module documentation rendered into the
// server's cache.
#include "lsp/server/conversions.hpp"
#include "lsp/features/documentation.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"

namespace vesk::lsp {

namespace {

// The last component of a module name.
std::string_view module_leaf(std::string_view module) {
    const auto slash = module.rfind('/');
    return slash == std::string_view::npos ? module : module.substr(slash + 1);
}

// The cached rendering of the module a completion label names; completion lists never render.
const std::string* module_documentation(const Server& server, std::string_view module) {
    auto path = server.analyzer().workspace().resolve_module_path(module);
    return path ? server.cached_documentation(*path) : nullptr;
}

}  // namespace

Reply<std::optional<Hover>> hover(Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    const analysis::Analyzer& analyzer = server.analyzer();
    // Rendered documentation comes first: the module named by an import, then the section of
    // the declaring module that describes the word. Without it (an untrusted workspace renders
    // nothing) the analysis hover answers.
    if (server.workspace_trusted()) {
        if (auto target = analyzer.module_target_at(document.uri, position.line, position.character)) {
            if (auto markdown = server.documentation_markdown(target->path)) {
                return Hover{MarkupContent{"## `" + target->module + "`\n\n" + *markdown}, target->range};
            }
        }
        if (auto target = analyzer.symbol_documentation_target_at(document.uri, position.line, position.character)) {
            if (auto markdown = server.documentation_markdown(target->path)) {
                return Hover{MarkupContent{"## `" + target->name + "`\n\n" + symbol_documentation_section(*markdown, target->name)},
                             target->range};
            }
        }
    }
    auto found = analyzer.hover(document.uri, position.line, position.character);
    if (!found) return std::nullopt;
    return Hover{std::move(found->contents), found->range};
}

Reply<CompletionItems> completion(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    // Only modules whose file name matches a cached rendering can carry documentation, so only
    // those are resolved on disk.
    const auto documented = server.documented_stems();
    CompletionItems items{server.analyzer().completion_entries(document.uri, position.line, position.character), {}};
    if (documented.empty()) return items;
    for (std::size_t i = 0; i < items.found.entries.size(); ++i) {
        const analysis::CompletionEntry& entry = items.found.entries[i];
        if (entry.kind != analysis::CompletionKind::Module || !documented.contains(module_leaf(entry.label))) continue;
        if (const std::string* text = module_documentation(server, entry.label)) {
            items.documentation.emplace_back(i, text);
        }
    }
    return items;
}

Reply<json> completion_resolve(Server& server, const CompletionItemParams& params) {
    json item = params.item;
    if (!params.has_documentation && params.kind == module_completion_item_kind) {
        if (auto path = server.analyzer().workspace().resolve_module_path(params.label)) {
            if (auto markdown = server.documentation_markdown(*path)) item["documentation"] = MarkupContent{std::move(*markdown)};
        }
    }
    return item;
}

}  // namespace vesk::lsp
