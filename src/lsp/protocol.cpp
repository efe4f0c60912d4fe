#include "lsp/protocol.hpp"

#include <limits>

#include "lsp/uri.hpp"

namespace vesk::lsp {

namespace {

std::string joined(std::string_view where, std::string_view key) {
    if (where.empty()) return std::string(key);
    return std::string(where) + "." + std::string(key);
}

Result<const json*> member(const json& object, std::string_view key, std::string_view where) {
    if (!object.is_object()) return fail("expected an object at `" + (where.empty() ? std::string("params") : std::string(where)) + "`");
    auto found = object.find(key);
    if (found == object.end()) return fail("missing field `" + joined(where, key) + "`");
    return &*found;
}

// Absent or null members read as nothing.
const json* optional_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

Result<std::string> string_member(const json& object, std::string_view key, std::string_view where) {
    auto value = member(object, key, where);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) return fail("field `" + joined(where, key) + "` must be a string");
    return (*value)->get<std::string>();
}

Result<std::string> uri_member(const json& object, std::string_view key, std::string_view where) {
    auto text = string_member(object, key, where);
    if (!text) return text;
    if (!is_valid_uri(*text)) return fail("field `" + joined(where, key) + "` is not a valid URI: " + *text);
    return text;
}

template <typename Int>
Result<Int> integer_member(const json& object, std::string_view key, std::string_view where) {
    auto value = member(object, key, where);
    if (!value) return std::unexpected(value.error());
    const json& number = **value;
    if (number.is_number_unsigned()) {
        auto raw = number.get<std::uint64_t>();
        if (raw <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(raw);
    } else if (number.is_number_integer()) {
        auto raw = number.get<std::int64_t>();
        if (raw >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
            raw <= static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
            return static_cast<Int>(raw);
        }
    }
    return fail("field `" + joined(where, key) + "` must be an integer in range");
}

Result<std::vector<WorkspaceFolder>> decode_folders(const json& value, std::string_view where) {
    if (!value.is_array()) return fail("field `" + std::string(where) + "` must be an array");
    std::vector<WorkspaceFolder> folders;
    for (std::size_t i = 0; i < value.size(); ++i) {
        std::string at = std::string(where) + "[" + std::to_string(i) + "]";
        auto uri = uri_member(value[i], "uri", at);
        if (!uri) return std::unexpected(uri.error());
        auto name = string_member(value[i], "name", at);
        if (!name) return std::unexpected(name.error());
        folders.push_back({std::move(*uri), std::move(*name)});
    }
    return folders;
}

Result<Position> decode_position_at(const json& value, std::string_view where) {
    auto line = integer_member<std::uint32_t>(value, "line", where);
    if (!line) return std::unexpected(line.error());
    auto character = integer_member<std::uint32_t>(value, "character", where);
    if (!character) return std::unexpected(character.error());
    return Position{*line, *character};
}

Result<Range> decode_range_at(const json& value, std::string_view where) {
    auto start = member(value, "start", where);
    if (!start) return std::unexpected(start.error());
    auto end = member(value, "end", where);
    if (!end) return std::unexpected(end.error());
    auto from = decode_position_at(**start, joined(where, "start"));
    if (!from) return std::unexpected(from.error());
    auto to = decode_position_at(**end, joined(where, "end"));
    if (!to) return std::unexpected(to.error());
    return Range{*from, *to};
}

Result<TextDocumentIdentifier> decode_identifier_at(const json& value, std::string_view where) {
    auto uri = uri_member(value, "uri", where);
    if (!uri) return std::unexpected(uri.error());
    return TextDocumentIdentifier{std::move(*uri)};
}

Result<const json*> text_document_of(const json& params) { return member(params, "textDocument", ""); }

}  // namespace

Result<Position> decode_position(const json& value) { return decode_position_at(value, "position"); }
Result<Range> decode_range(const json& value) { return decode_range_at(value, "range"); }
Result<TextDocumentIdentifier> decode_text_document_identifier(const json& value) {
    return decode_identifier_at(value, "textDocument");
}

Result<DidOpenTextDocumentParams> decode_did_open(const json& params) {
    auto item = text_document_of(params);
    if (!item) return std::unexpected(item.error());
    const json& doc = **item;
    DidOpenTextDocumentParams out;
    auto uri = uri_member(doc, "uri", "textDocument");
    if (!uri) return std::unexpected(uri.error());
    auto language = string_member(doc, "languageId", "textDocument");
    if (!language) return std::unexpected(language.error());
    auto version = integer_member<std::int32_t>(doc, "version", "textDocument");
    if (!version) return std::unexpected(version.error());
    auto text = string_member(doc, "text", "textDocument");
    if (!text) return std::unexpected(text.error());
    out.text_document = {std::move(*uri), std::move(*language), *version, std::move(*text)};
    return out;
}

Result<DidChangeTextDocumentParams> decode_did_change(const json& params) {
    auto doc = text_document_of(params);
    if (!doc) return std::unexpected(doc.error());
    DidChangeTextDocumentParams out;
    auto uri = uri_member(**doc, "uri", "textDocument");
    if (!uri) return std::unexpected(uri.error());
    auto version = integer_member<std::int32_t>(**doc, "version", "textDocument");
    if (!version) return std::unexpected(version.error());
    out.text_document = {std::move(*uri), *version};
    auto changes = member(params, "contentChanges", "");
    if (!changes) return std::unexpected(changes.error());
    if (!(*changes)->is_array()) return fail("field `contentChanges` must be an array");
    for (std::size_t i = 0; i < (*changes)->size(); ++i) {
        const json& entry = (**changes)[i];
        std::string at = "contentChanges[" + std::to_string(i) + "]";
        ContentChange change;
        auto text = string_member(entry, "text", at);
        if (!text) return std::unexpected(text.error());
        change.text = std::move(*text);
        if (const json* range = optional_member(entry, "range")) {
            auto decoded = decode_range_at(*range, joined(at, "range"));
            if (!decoded) return std::unexpected(decoded.error());
            change.range = *decoded;
        }
        out.content_changes.push_back(std::move(change));
    }
    return out;
}

Result<DidCloseTextDocumentParams> decode_did_close(const json& params) {
    auto doc = text_document_of(params);
    if (!doc) return std::unexpected(doc.error());
    auto id = decode_identifier_at(**doc, "textDocument");
    if (!id) return std::unexpected(id.error());
    return DidCloseTextDocumentParams{std::move(*id)};
}

Result<DidChangeWorkspaceFoldersParams> decode_did_change_workspace_folders(const json& params) {
    auto event = member(params, "event", "");
    if (!event) return std::unexpected(event.error());
    auto added = member(**event, "added", "event");
    if (!added) return std::unexpected(added.error());
    auto removed = member(**event, "removed", "event");
    if (!removed) return std::unexpected(removed.error());
    auto added_folders = decode_folders(**added, "event.added");
    if (!added_folders) return std::unexpected(added_folders.error());
    auto removed_folders = decode_folders(**removed, "event.removed");
    if (!removed_folders) return std::unexpected(removed_folders.error());
    return DidChangeWorkspaceFoldersParams{std::move(*added_folders), std::move(*removed_folders)};
}

Result<DidChangeWatchedFilesParams> decode_did_change_watched_files(const json& params) {
    auto changes = member(params, "changes", "");
    if (!changes) return std::unexpected(changes.error());
    if (!(*changes)->is_array()) return fail("field `changes` must be an array");
    DidChangeWatchedFilesParams out;
    for (std::size_t i = 0; i < (*changes)->size(); ++i) {
        std::string at = "changes[" + std::to_string(i) + "]";
        auto uri = uri_member((**changes)[i], "uri", at);
        if (!uri) return std::unexpected(uri.error());
        auto type = integer_member<std::int32_t>((**changes)[i], "type", at);
        if (!type) return std::unexpected(type.error());
        out.changes.push_back({std::move(*uri), *type});
    }
    return out;
}

Result<CancelParams> decode_cancel(const json& params) {
    auto id = member(params, "id", "");
    if (!id) return std::unexpected(id.error());
    if (!(*id)->is_number_integer() && !(*id)->is_string()) return fail("field `id` must be a number or a string");
    return CancelParams{**id};
}

Result<InitializeParams> decode_initialize(const json& params) {
    if (!params.is_object()) return fail("expected an object at `params`");
    InitializeParams out;
    auto capabilities = member(params, "capabilities", "");
    if (!capabilities) return std::unexpected(capabilities.error());
    if (!(*capabilities)->is_object()) return fail("field `capabilities` must be an object");
    out.capabilities = **capabilities;
    if (optional_member(params, "processId")) {
        auto pid = integer_member<std::int64_t>(params, "processId", "");
        if (!pid) return std::unexpected(pid.error());
        out.process_id = *pid;
    }
    if (optional_member(params, "rootPath")) {
        auto root = string_member(params, "rootPath", "");
        if (!root) return std::unexpected(root.error());
        out.root_path = std::move(*root);
    }
    if (optional_member(params, "rootUri")) {
        auto root = uri_member(params, "rootUri", "");
        if (!root) return std::unexpected(root.error());
        out.root_uri = std::move(*root);
    }
    if (const json* folders = optional_member(params, "workspaceFolders")) {
        auto decoded = decode_folders(*folders, "workspaceFolders");
        if (!decoded) return std::unexpected(decoded.error());
        out.workspace_folders = std::move(*decoded);
    }
    if (const json* options = optional_member(params, "initializationOptions")) out.initialization_options = *options;
    return out;
}

Result<TextDocumentPositionParams> decode_text_document_position(const json& params) {
    auto doc = text_document_of(params);
    if (!doc) return std::unexpected(doc.error());
    auto id = decode_identifier_at(**doc, "textDocument");
    if (!id) return std::unexpected(id.error());
    auto position = member(params, "position", "");
    if (!position) return std::unexpected(position.error());
    auto decoded = decode_position_at(**position, "position");
    if (!decoded) return std::unexpected(decoded.error());
    return TextDocumentPositionParams{std::move(*id), *decoded};
}

Result<TextDocumentIdentifier> decode_text_document_params(const json& params) {
    auto doc = text_document_of(params);
    if (!doc) return std::unexpected(doc.error());
    return decode_identifier_at(**doc, "textDocument");
}

Result<ReferenceParams> decode_reference_params(const json& params) {
    auto at = decode_text_document_position(params);
    if (!at) return std::unexpected(at.error());
    auto context = member(params, "context", "");
    if (!context) return std::unexpected(context.error());
    auto include = member(**context, "includeDeclaration", "context");
    if (!include) return std::unexpected(include.error());
    if (!(*include)->is_boolean()) return fail("field `context.includeDeclaration` must be a boolean");
    return ReferenceParams{std::move(at->text_document), at->position, (*include)->get<bool>()};
}

Result<RenameParams> decode_rename_params(const json& params) {
    auto at = decode_text_document_position(params);
    if (!at) return std::unexpected(at.error());
    auto name = string_member(params, "newName", "");
    if (!name) return std::unexpected(name.error());
    return RenameParams{std::move(at->text_document), at->position, std::move(*name)};
}

Result<SelectionRangeParams> decode_selection_range_params(const json& params) {
    auto id = decode_text_document_params(params);
    if (!id) return std::unexpected(id.error());
    auto positions = member(params, "positions", "");
    if (!positions) return std::unexpected(positions.error());
    if (!(*positions)->is_array()) return fail("field `positions` must be an array");
    SelectionRangeParams out{std::move(*id), {}};
    for (std::size_t i = 0; i < (*positions)->size(); ++i) {
        auto position = decode_position_at((**positions)[i], "positions[" + std::to_string(i) + "]");
        if (!position) return std::unexpected(position.error());
        out.positions.push_back(*position);
    }
    return out;
}

Result<WorkspaceSymbolParams> decode_workspace_symbol_params(const json& params) {
    auto query = string_member(params, "query", "");
    if (!query) return std::unexpected(query.error());
    return WorkspaceSymbolParams{std::move(*query)};
}

Result<CompletionItemParams> decode_completion_item(const json& params) {
    auto label = string_member(params, "label", "");
    if (!label) return std::unexpected(label.error());
    CompletionItemParams out{params, std::move(*label), std::nullopt, optional_member(params, "documentation") != nullptr};
    if (optional_member(params, "kind")) {
        auto kind = integer_member<std::int32_t>(params, "kind", "");
        if (!kind) return std::unexpected(kind.error());
        out.kind = *kind;
    }
    return out;
}

json encode_position(const Position& position) { return {{"line", position.line}, {"character", position.character}}; }

json encode_range(const Range& range) { return {{"start", encode_position(range.start)}, {"end", encode_position(range.end)}}; }

json encode_location(const analysis::Location& location) {
    return {{"uri", location.uri}, {"range", encode_range(location.range)}};
}

json encode_publish_diagnostics(const std::string& uri, const json& diagnostics, std::optional<std::int32_t> version) {
    json params = {{"uri", uri}, {"diagnostics", diagnostics}};
    if (version) params["version"] = *version;
    return params;
}

}  // namespace vesk::lsp
