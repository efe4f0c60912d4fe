// Definition, references, document highlights and rename.
#include "lsp/server/conversions.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"

namespace vesk::lsp {

// The analyzer's location goes through to_location, so the client gets null both when there is no
// definition at the position and when the location does not convert.
Reply<std::optional<Location>> definition(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    auto location = server.analyzer().definition(document.uri, position.line, position.character);
    if (!location) return std::nullopt;
    return to_location(std::move(*location));
}

Reply<std::vector<Location>> references(const Server& server, const ReferenceParams& params) {
    std::vector<Location> locations;
    for (auto& location : server.analyzer().references(params.text_document.uri, params.position.line,
                                                             params.position.character, params.include_declaration)) {
        // A location that does not convert is dropped, and the rest are still answered, instead of
        // failing the whole request.
        if (auto converted = to_location(std::move(location))) locations.push_back(std::move(*converted));
    }
    return locations;
}

Reply<std::vector<DocumentHighlight>> document_highlight(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    std::vector<DocumentHighlight> highlights;
    // The reference search spans the workspace; only this document's occurrences are highlights.
    for (const auto& location : server.analyzer().references(document.uri, position.line, position.character, true)) {
        // The search passes true for include_declaration, so the declaration is highlighted when
        // it lies in this document; URIs are compared exactly as given.
        if (location.uri == document.uri) highlights.push_back({location.range});
    }
    return highlights;
}

Reply<std::optional<Range>> prepare_rename(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    // The analyzer's answer passes straight through: when it gives no range, the client gets null
    // and no rename is offered there.
    return server.analyzer().prepare_rename(document.uri, position.line, position.character);
}

Reply<std::optional<WorkspaceEdit>> rename(const Server& server, const RenameParams& params) {
    auto edits = server.analyzer().rename(params.text_document.uri, params.position.line, params.position.character,
                                          params.new_name);
    // A rejected new name is refused with invalid_params, and the message quotes the name carried
    // in the error.
    if (!edits) {
        return refuse(error_code::invalid_params, "`" + edits.error().name + "` is not a valid VeskScript identifier");
    }
    return workspace_edit(std::move(*edits));
}

}  // namespace vesk::lsp
