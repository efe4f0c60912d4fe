// Definition, references, document highlights and rename.
#include "lsp/navigation.hpp"

#include <map>

#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/protocol.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

// An invalid URI gives nothing, so callers either drop the location or answer null instead of
// sending a URI the client cannot use.
std::optional<json> to_location(const analysis::Location& location) {
    if (!is_valid_uri(location.uri)) return std::nullopt;
    return encode_location(location);
}

// Groups the edits per URI under "documentChanges". Groups follow the map's URI order and each
// keeps the input order: edits for b, a, b give a with the second edit, then b with the first and
// third. Edits with invalid URIs are skipped, and when none remain the result is nothing. The
// string_view keys point into `edits`, which outlives the map.
std::optional<json> workspace_edit(std::span<const analysis::WorkspaceTextEdit> edits) {
    std::map<std::string_view, json> groups;
    for (const auto& edit : edits) {
        if (!is_valid_uri(edit.uri)) continue;
        // The array is created only for the first edit of a URI; later edits of that URI reuse it.
        auto [group, created] = groups.try_emplace(edit.uri, json::array());
        group->second.push_back({{"range", encode_range(edit.range)}, {"newText", edit.new_text}});
    }
    if (groups.empty()) return std::nullopt;
    json changes = json::array();
    for (auto& [uri, group] : groups) {
        // A null version ties the edit to no document version.
        changes.push_back({{"textDocument", {{"uri", uri}, {"version", nullptr}}}, {"edits", std::move(group)}});
    }
    return json{{"documentChanges", std::move(changes)}};
}


Result<> handle_definition(Server& server, Request& request) {
    auto params = decode_text_document_position(request.params);
    // Params that do not decode end the handler with the error from undecodable; no answer is sent
    // from here.
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    const auto& [document, position] = *params;
    auto location = server.analyzer.definition(document.uri, position.line, position.character);
    // A missing definition and an unconvertible location both answer JSON null.
    std::optional<json> result = location ? to_location(*location) : std::nullopt;
    return answer(server, request, result ? std::move(*result) : json(nullptr));
}

Result<> handle_references(Server& server, Request& request) {
    auto params = decode_reference_params(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    json locations = json::array();
    for (const auto& location : server.analyzer.references(params->text_document.uri, params->position.line,
                                                           params->position.character, params->include_declaration)) {
        // Unconvertible locations are dropped one by one; the others are still answered.
        if (auto converted = to_location(location)) locations.push_back(std::move(*converted));
    }
    return answer(server, request, std::move(locations));
}

Result<> handle_document_highlight(Server& server, Request& request) {
    auto params = decode_text_document_position(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    const auto& [document, position] = *params;
    json highlights = json::array();
    // The reference search spans the workspace; only this document's occurrences are highlights.
    for (const auto& location : server.analyzer.references(document.uri, position.line, position.character, true)) {
        // Only the range is encoded; the URI is compared as given, without the validity check
        // to_location makes.
        if (location.uri == document.uri) highlights.push_back(to_document_highlight(location.range));
    }
    return answer(server, request, std::move(highlights));
}

Result<> handle_prepare_rename(Server& server, Request& request) {
    auto params = decode_text_document_position(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    const auto& [document, position] = *params;
    auto range = server.analyzer.prepare_rename(document.uri, position.line, position.character);
    // No range from the analyzer answers null, which tells the client no rename is possible there.
    return answer(server, request, range ? encode_range(*range) : json(nullptr));
}

Result<> handle_rename(Server& server, Request& request) {
    auto params = decode_rename_params(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    auto edits = server.analyzer.rename(params->text_document.uri, params->position.line, params->position.character,
                                        params->new_name);
    if (!edits) {
        // A rejected name gets an error response sent directly, and the handler returns the send's
        // result rather than going through answer.
        return server.send_response(error_response(request.id, error_code::invalid_params,
                                                   "`" + edits.error().name + "` is not a valid VeskScript identifier"));
    }
    std::optional<json> edit = workspace_edit(*edits);
    // workspace_edit gives nothing when no edit has a valid URI, and the client then gets null.
    return answer(server, request, edit ? std::move(*edit) : json(nullptr));
}

}  // namespace vesk::lsp
