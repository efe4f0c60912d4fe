#include "lsp/protocol.hpp"

#include <limits>
#include <type_traits>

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

namespace {

// Moves a decoded value into its place, or passes the error on.
template <typename T>
Result<> store(Result<T> decoded, T& out) {
    if (!decoded) return std::unexpected(decoded.error());
    out = std::move(*decoded);
    return {};
}

Result<TextDocumentIdentifier> text_document_identifier(const json& params) {
    auto doc = text_document_of(params);
    if (!doc) return std::unexpected(doc.error());
    return decode_identifier_at(**doc, "textDocument");
}

Result<TextDocumentPositionParams> text_document_position(const json& params) {
    auto id = text_document_identifier(params);
    if (!id) return std::unexpected(id.error());
    auto position = member(params, "position", "");
    if (!position) return std::unexpected(position.error());
    auto decoded = decode_position_at(**position, "position");
    if (!decoded) return std::unexpected(decoded.error());
    return TextDocumentPositionParams{std::move(*id), *decoded};
}

}  // namespace

// ---- Params ---------------------------------------------------------------------------------

Result<> decode(const json&, NoParams&) { return {}; }

Result<> decode(const json& params, json& out) {
    out = params;
    return {};
}

Result<> decode(const json& value, Position& out) { return store(decode_position_at(value, "position"), out); }
Result<> decode(const json& value, Range& out) { return store(decode_range_at(value, "range"), out); }

Result<> decode(const json& params, DidOpenTextDocumentParams& out) {
    auto item = text_document_of(params);
    if (!item) return std::unexpected(item.error());
    const json& doc = **item;
    auto uri = uri_member(doc, "uri", "textDocument");
    if (!uri) return std::unexpected(uri.error());
    auto language = string_member(doc, "languageId", "textDocument");
    if (!language) return std::unexpected(language.error());
    auto version = integer_member<std::int32_t>(doc, "version", "textDocument");
    if (!version) return std::unexpected(version.error());
    auto text = string_member(doc, "text", "textDocument");
    if (!text) return std::unexpected(text.error());
    out.text_document = {std::move(*uri), std::move(*language), *version, std::move(*text)};
    return {};
}

Result<> decode(const json& params, DidChangeTextDocumentParams& out) {
    auto doc = text_document_of(params);
    if (!doc) return std::unexpected(doc.error());
    auto uri = uri_member(**doc, "uri", "textDocument");
    if (!uri) return std::unexpected(uri.error());
    auto version = integer_member<std::int32_t>(**doc, "version", "textDocument");
    if (!version) return std::unexpected(version.error());
    out.text_document = {std::move(*uri), *version};
    auto changes = member(params, "contentChanges", "");
    if (!changes) return std::unexpected(changes.error());
    if (!(*changes)->is_array()) return fail("field `contentChanges` must be an array");
    out.content_changes.clear();
    out.content_changes.reserve((*changes)->size());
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
    return {};
}

Result<> decode(const json& params, TextDocumentParams& out) {
    return store(text_document_identifier(params), out.text_document);
}

Result<> decode(const json& params, DocumentDiagnosticParams& out) {
    if (auto document = store(text_document_identifier(params), out.text_document); !document) return document;
    out.previous_result_id.reset();
    if (const json* previous = optional_member(params, "previousResultId"); previous && previous->is_string()) {
        out.previous_result_id = previous->get<std::string>();
    }
    return {};
}

Result<> decode(const json& params, DidChangeWorkspaceFoldersParams& out) {
    auto event = member(params, "event", "");
    if (!event) return std::unexpected(event.error());
    auto added = member(**event, "added", "event");
    if (!added) return std::unexpected(added.error());
    auto removed = member(**event, "removed", "event");
    if (!removed) return std::unexpected(removed.error());
    if (auto decoded = store(decode_folders(**added, "event.added"), out.added); !decoded) return decoded;
    return store(decode_folders(**removed, "event.removed"), out.removed);
}

Result<> decode(const json& params, DidChangeWatchedFilesParams& out) {
    auto changes = member(params, "changes", "");
    if (!changes) return std::unexpected(changes.error());
    if (!(*changes)->is_array()) return fail("field `changes` must be an array");
    out.changes.clear();
    for (std::size_t i = 0; i < (*changes)->size(); ++i) {
        std::string at = "changes[" + std::to_string(i) + "]";
        auto uri = uri_member((**changes)[i], "uri", at);
        if (!uri) return std::unexpected(uri.error());
        auto type = integer_member<std::int32_t>((**changes)[i], "type", at);
        if (!type) return std::unexpected(type.error());
        out.changes.push_back({std::move(*uri), *type});
    }
    return {};
}

Result<> decode(const json& params, CancelParams& out) {
    auto id = member(params, "id", "");
    if (!id) return std::unexpected(id.error());
    if (!(*id)->is_number_integer() && !(*id)->is_string()) return fail("field `id` must be a number or a string");
    out.id = **id;
    return {};
}

Result<> decode(const json& params, InitializeParams& out) {
    if (!params.is_object()) return fail("expected an object at `params`");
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
    return {};
}

Result<> decode(const json& params, TextDocumentPositionParams& out) { return store(text_document_position(params), out); }

Result<> decode(const json& params, ReferenceParams& out) {
    auto at = text_document_position(params);
    if (!at) return std::unexpected(at.error());
    auto context = member(params, "context", "");
    if (!context) return std::unexpected(context.error());
    auto include = member(**context, "includeDeclaration", "context");
    if (!include) return std::unexpected(include.error());
    if (!(*include)->is_boolean()) return fail("field `context.includeDeclaration` must be a boolean");
    out = {std::move(at->text_document), at->position, (*include)->get<bool>()};
    return {};
}

Result<> decode(const json& params, RenameParams& out) {
    auto at = text_document_position(params);
    if (!at) return std::unexpected(at.error());
    auto name = string_member(params, "newName", "");
    if (!name) return std::unexpected(name.error());
    out = {std::move(at->text_document), at->position, std::move(*name)};
    return {};
}

Result<> decode(const json& params, SelectionRangeParams& out) {
    if (auto id = store(text_document_identifier(params), out.text_document); !id) return id;
    auto positions = member(params, "positions", "");
    if (!positions) return std::unexpected(positions.error());
    if (!(*positions)->is_array()) return fail("field `positions` must be an array");
    out.positions.clear();
    for (std::size_t i = 0; i < (*positions)->size(); ++i) {
        auto position = decode_position_at((**positions)[i], "positions[" + std::to_string(i) + "]");
        if (!position) return std::unexpected(position.error());
        out.positions.push_back(*position);
    }
    return {};
}

Result<> decode(const json& params, WorkspaceSymbolParams& out) {
    return store(string_member(params, "query", ""), out.query);
}

Result<> decode(const json& params, CompletionItemParams& out) {
    auto label = string_member(params, "label", "");
    if (!label) return std::unexpected(label.error());
    out = {params, std::move(*label), std::nullopt, optional_member(params, "documentation") != nullptr};
    if (optional_member(params, "kind")) {
        auto kind = integer_member<std::int32_t>(params, "kind", "");
        if (!kind) return std::unexpected(kind.error());
        out.kind = *kind;
    }
    return {};
}

Result<> decode(const json& params, WorkspaceDiagnosticParams& out) {
    auto previous = member(params, "previousResultIds", "");
    if (!previous) return std::unexpected(previous.error());
    if (!(*previous)->is_array()) return fail("field `previousResultIds` must be an array");
    out.previous_result_ids.clear();
    for (const json& entry : **previous) {
        if (!entry.is_object()) continue;
        const json* uri = optional_member(entry, "uri");
        const json* value = optional_member(entry, "value");
        if (uri && uri->is_string() && value && value->is_string()) {
            out.previous_result_ids.insert_or_assign(uri->get<std::string>(), value->get<std::string>());
        }
    }
    out.work_done_token.reset();
    if (const json* token = optional_member(params, "workDoneToken")) {
        if (!token->is_number_integer() && !token->is_string()) return fail("field `workDoneToken` must be a number or a string");
        out.work_done_token = *token;
    }
    return {};
}

Result<> decode(const json& params, ExecuteCommandParams& out) {
    if (auto command = store(string_member(params, "command", ""), out.command); !command) return command;
    if (const json* arguments = optional_member(params, "arguments")) out.arguments = *arguments;
    out.work_done_token.reset();
    if (const json* token = optional_member(params, "workDoneToken")) {
        if (!token->is_number_integer() && !token->is_string()) return fail("field `workDoneToken` must be a number or a string");
        out.work_done_token = *token;
    }
    return {};
}

// ---- Results and notifications -------------------------------------------------------------

void to_json(json& out, const MarkupContent& content) { out = {{"kind", "markdown"}, {"value", content.value}}; }

void to_json(json& out, const Hover& hover) {
    out = {{"contents", std::visit([](const auto& contents) { return json(contents); }, hover.contents)}, {"range", hover.range}};
}

void to_json(json& out, const CompletionItem& item) {
    out = {{"label", item.label}};
    if (item.detail) out["detail"] = *item.detail;
    out["kind"] = item.kind;
    if (item.documentation) out["documentation"] = *item.documentation;
    if (item.text_edit) out["textEdit"] = *item.text_edit;
    if (item.filter_text) out["filterText"] = *item.filter_text;
}

void to_json(json& out, const Location& location) { out = {{"uri", location.uri}, {"range", location.range}}; }

void to_json(json& out, const DocumentHighlight& highlight) { out = {{"range", highlight.range}, {"kind", 2}}; }

void to_json(json& out, const TextEdit& edit) { out = {{"range", edit.range}, {"newText", edit.new_text}}; }

void to_json(json& out, const TextDocumentEdit& edit) {
    out = {{"textDocument", {{"uri", edit.uri}, {"version", nullptr}}}, {"edits", edit.edits}};
}

void to_json(json& out, const WorkspaceEdit& edit) { out = {{"documentChanges", edit.document_changes}}; }

void to_json(json& out, const FoldingRange& range) {
    out = {{"startLine", range.start_line},
           {"startCharacter", range.start_character},
           {"endLine", range.end_line},
           {"endCharacter", range.end_character}};
    if (range.kind) out["kind"] = *range.kind;
}

void to_json(json& out, const SelectionRange& range) {
    out = {{"range", range.range}};
    if (range.parent) out["parent"] = *range.parent;
}

void to_json(json& out, const DocumentSymbol& symbol) {
    out = {{"name", symbol.name}};
    if (symbol.detail) out["detail"] = *symbol.detail;
    out["kind"] = symbol.kind;
    out["range"] = symbol.range;
    out["selectionRange"] = symbol.selection_range;
}

void to_json(json& out, const WorkspaceSymbol& symbol) {
    out = {{"name", symbol.name}, {"kind", symbol.kind}};
    if (symbol.container_name) out["containerName"] = *symbol.container_name;
    out["location"] = {{"uri", symbol.uri}, {"range", symbol.range}};
}

void to_json(json& out, const SignatureHelp& help) {
    json parameters = json::array();
    for (const std::string& parameter : help.parameters) parameters.push_back({{"label", parameter}});
    json signature = {{"label", help.label}, {"parameters", std::move(parameters)}, {"activeParameter", help.active_parameter}};
    out = {{"signatures", json::array({std::move(signature)})}, {"activeSignature", 0}, {"activeParameter", help.active_parameter}};
}

void to_json(json& out, const InlayHint& hint) {
    out = {{"position", hint.position}, {"label", hint.label}, {"kind", 2}, {"paddingRight", true}};
}

Result<> decode(const json& params, TypeHierarchyItemParams& out) {
    auto item = member(params, "item", "");
    if (!item) return std::unexpected(item.error());
    const json& value = **item;
    auto name = string_member(value, "name", "item");
    if (!name) return std::unexpected(name.error());
    auto kind = integer_member<int>(value, "kind", "item");
    if (!kind) return std::unexpected(kind.error());
    // An item whose URI does not parse answers null, as a call-hierarchy item does.
    auto uri = string_member(value, "uri", "item");
    if (!uri) return std::unexpected(uri.error());
    auto range = member(value, "range", "item");
    if (!range) return std::unexpected(range.error());
    auto decoded_range = decode_range_at(**range, "item.range");
    if (!decoded_range) return std::unexpected(decoded_range.error());
    auto selection = member(value, "selectionRange", "item");
    if (!selection) return std::unexpected(selection.error());
    auto decoded_selection = decode_range_at(**selection, "item.selectionRange");
    if (!decoded_selection) return std::unexpected(decoded_selection.error());
    std::optional<std::string> detail;
    if (const json* text = optional_member(value, "detail")) {
        if (!text->is_string()) return fail("field `item.detail` must be a string");
        detail = text->get<std::string>();
    }
    out.item = {std::move(*name), *kind, std::move(detail), std::move(*uri), *decoded_range, *decoded_selection};
    return {};
}

void to_json(json& out, const TypeHierarchyItem& item) {
    out = {{"name", item.name}, {"kind", item.kind}};
    if (item.detail) out["detail"] = *item.detail;
    out["uri"] = item.uri;
    out["range"] = item.range;
    out["selectionRange"] = item.selection_range;
}

void to_json(json& out, const SemanticTokens& tokens) { out = {{"data", tokens.data}}; }

void to_json(json& out, const Diagnostic& diagnostic) {
    out = {
        {"range", diagnostic.range},
        {"severity", diagnostic.severity},
        {"code", diagnostic.code},
        {"source", diagnostic.source},
        {"message", diagnostic.message},
    };
}

void to_json(json& out, const FullDocumentDiagnosticReport& report) {
    if (report.unchanged) {
        out = {{"kind", "unchanged"}, {"resultId", report.result_id.value_or("")}};
        return;
    }
    out = {{"kind", "full"}, {"items", report.items}};
    if (report.result_id) out["resultId"] = *report.result_id;
}

void to_json(json& out, const WorkspaceFullDocumentDiagnosticReport& report) {
    if (report.unchanged) {
        out = {{"kind", "unchanged"}, {"resultId", report.result_id.value_or("")}};
    } else {
        out = {{"kind", "full"}, {"items", report.items}};
        if (report.result_id) out["resultId"] = *report.result_id;
    }
    out["uri"] = report.uri;
    out["version"] = report.version ? json(*report.version) : json(nullptr);
}

void to_json(json& out, const WorkspaceDiagnosticReport& report) { out = {{"items", report.items}}; }

void to_json(json& out, const DocumentLink& link) {
    out = {{"range", link.range}, {"target", link.target}, {"tooltip", link.tooltip}};
}

void to_json(json& out, const DocumentationIndexResult& result) {
    out = {{"indexed", result.indexed}, {"documented", result.documented}};
}

void to_json(json& out, const WorkDoneProgress& progress) {
    out = {{"kind", progress.kind}};
    if (progress.title) out["title"] = *progress.title;
    if (progress.kind != "end") out["cancellable"] = true;
    if (progress.message) out["message"] = *progress.message;
    if (progress.percentage) out["percentage"] = *progress.percentage;
}

void to_json(json& out, const PublishDiagnosticsParams& params) {
    out = {{"uri", params.uri}, {"diagnostics", params.diagnostics}};
    if (params.version) out["version"] = *params.version;
}

// ---- The same results written straight as text, members in name order -----------------------

void write_json(JsonWriter& writer, const Position& position) {
    writer.begin_object();
    write_member(writer, "character", position.character);
    write_member(writer, "line", position.line);
    writer.end_object();
}

void write_json(JsonWriter& writer, const Range& range) {
    writer.begin_object();
    write_member(writer, "end", range.end);
    write_member(writer, "start", range.start);
    writer.end_object();
}

void write_json(JsonWriter& writer, const MarkupContent& content) {
    writer.begin_object();
    write_member(writer, "kind", "markdown");
    write_member(writer, "value", content.value);
    writer.end_object();
}

void write_json(JsonWriter& writer, const CompletionItem& item) {
    writer.begin_object();
    if (item.detail) write_member(writer, "detail", *item.detail);
    if (item.documentation) write_member(writer, "documentation", *item.documentation);
    if (item.filter_text) write_member(writer, "filterText", *item.filter_text);
    write_member(writer, "kind", item.kind);
    write_member(writer, "label", item.label);
    if (item.text_edit) write_member(writer, "textEdit", *item.text_edit);
    writer.end_object();
}

void write_json(JsonWriter& writer, const Location& location) {
    writer.begin_object();
    write_member(writer, "range", location.range);
    write_member(writer, "uri", location.uri);
    writer.end_object();
}

void write_json(JsonWriter& writer, const DocumentHighlight& highlight) {
    writer.begin_object();
    write_member(writer, "kind", 2);
    write_member(writer, "range", highlight.range);
    writer.end_object();
}

void write_json(JsonWriter& writer, const TextEdit& edit) {
    writer.begin_object();
    write_member(writer, "newText", edit.new_text);
    write_member(writer, "range", edit.range);
    writer.end_object();
}

void write_json(JsonWriter& writer, const TextDocumentEdit& edit) {
    writer.begin_object();
    write_member(writer, "edits", edit.edits);
    writer.key("textDocument");
    writer.begin_object();
    write_member(writer, "uri", edit.uri);
    write_member(writer, "version", nullptr);
    writer.end_object();
    writer.end_object();
}

void write_json(JsonWriter& writer, const WorkspaceEdit& edit) {
    writer.begin_object();
    write_member(writer, "documentChanges", edit.document_changes);
    writer.end_object();
}

void write_json(JsonWriter& writer, const FoldingRange& range) {
    writer.begin_object();
    write_member(writer, "endCharacter", range.end_character);
    write_member(writer, "endLine", range.end_line);
    if (range.kind) write_member(writer, "kind", *range.kind);
    write_member(writer, "startCharacter", range.start_character);
    write_member(writer, "startLine", range.start_line);
    writer.end_object();
}

void write_json(JsonWriter& writer, const DocumentSymbol& symbol) {
    writer.begin_object();
    if (symbol.detail) write_member(writer, "detail", *symbol.detail);
    write_member(writer, "kind", symbol.kind);
    write_member(writer, "name", symbol.name);
    write_member(writer, "range", symbol.range);
    write_member(writer, "selectionRange", symbol.selection_range);
    writer.end_object();
}

void write_json(JsonWriter& writer, const WorkspaceSymbol& symbol) {
    writer.begin_object();
    if (symbol.container_name) write_member(writer, "containerName", *symbol.container_name);
    write_member(writer, "kind", symbol.kind);
    writer.key("location");
    writer.begin_object();
    write_member(writer, "range", symbol.range);
    write_member(writer, "uri", symbol.uri);
    writer.end_object();
    write_member(writer, "name", symbol.name);
    writer.end_object();
}

void write_json(JsonWriter& writer, const InlayHint& hint) {
    writer.begin_object();
    write_member(writer, "kind", 2);
    write_member(writer, "label", hint.label);
    write_member(writer, "paddingRight", true);
    write_member(writer, "position", hint.position);
    writer.end_object();
}

void write_json(JsonWriter& writer, const SemanticTokens& tokens) {
    writer.reserve(tokens.data.size() * 3 + 16);
    writer.begin_object();
    write_member(writer, "data", tokens.data);
    writer.end_object();
}

void write_json(JsonWriter& writer, const Diagnostic& diagnostic) {
    writer.begin_object();
    write_member(writer, "code", diagnostic.code);
    write_member(writer, "message", diagnostic.message);
    write_member(writer, "range", diagnostic.range);
    write_member(writer, "severity", diagnostic.severity);
    write_member(writer, "source", diagnostic.source);
    writer.end_object();
}

void write_json(JsonWriter& writer, const FullDocumentDiagnosticReport& report) {
    writer.begin_object();
    if (!report.unchanged) write_member(writer, "items", report.items);
    write_member(writer, "kind", report.unchanged ? "unchanged" : "full");
    if (report.result_id || report.unchanged) write_member(writer, "resultId", report.result_id.value_or(""));
    writer.end_object();
}

void write_json(JsonWriter& writer, const WorkspaceFullDocumentDiagnosticReport& report) {
    writer.begin_object();
    if (!report.unchanged) write_member(writer, "items", report.items);
    write_member(writer, "kind", report.unchanged ? "unchanged" : "full");
    if (report.result_id || report.unchanged) write_member(writer, "resultId", report.result_id.value_or(""));
    write_member(writer, "uri", report.uri);
    write_member(writer, "version", report.version);
    writer.end_object();
}

void write_json(JsonWriter& writer, const WorkspaceDiagnosticReport& report) {
    writer.begin_object();
    write_member(writer, "items", report.items);
    writer.end_object();
}

void write_json(JsonWriter& writer, const DocumentLink& link) {
    writer.begin_object();
    write_member(writer, "range", link.range);
    write_member(writer, "target", link.target);
    write_member(writer, "tooltip", link.tooltip);
    writer.end_object();
}

// ---- Formatting, code lenses, code actions and commands ------------------------------------

namespace {

Result<json> object_member(const json& params, std::string_view key) {
    auto value = member(params, key, "");
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_object()) return fail("field `" + std::string(key) + "` must be an object");
    return **value;
}

Result<Range> range_member(const json& params) {
    auto range = member(params, "range", "");
    if (!range) return std::unexpected(range.error());
    return decode_range_at(**range, "range");
}

}  // namespace

Result<> decode(const json& params, DocumentFormattingParams& out) {
    if (auto id = store(text_document_identifier(params), out.text_document); !id) return id;
    return store(object_member(params, "options"), out.options);
}

Result<> decode(const json& params, DocumentRangeFormattingParams& out) {
    if (auto id = store(text_document_identifier(params), out.text_document); !id) return id;
    if (auto range = store(range_member(params), out.range); !range) return range;
    return store(object_member(params, "options"), out.options);
}

Result<> decode(const json& params, CodeActionParams& out) {
    if (auto id = store(text_document_identifier(params), out.text_document); !id) return id;
    if (auto range = store(range_member(params), out.range); !range) return range;
    return store(object_member(params, "context"), out.context);
}

void to_json(json& out, const Command& command) {
    out = {{"title", command.title}, {"command", command.command}, {"arguments", command.arguments}};
}

void to_json(json& out, const CodeLens& lens) { out = {{"range", lens.range}, {"command", lens.command}}; }

void to_json(json& out, const WorkspaceEditChanges& edit) {
    out = {{"changes", json::object()}};
    for (const auto& [uri, edits] : edit.changes) out["changes"][uri] = edits;
}

void to_json(json& out, const CreateFileEdit& edit) {
    out = {{"documentChanges", json::array({{{"kind", "create"},
                                             {"uri", edit.uri},
                                             {"options", {{"overwrite", false}, {"ignoreIfExists", true}}}}})}};
}

void to_json(json& out, const CodeAction& action) {
    out = {{"title", action.title}, {"kind", action.kind}};
    if (action.diagnostics) out["diagnostics"] = *action.diagnostics;
    std::visit(
        [&](const auto& edit) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(edit)>, std::monostate>) out["edit"] = edit;
        },
        action.edit);
    out["isPreferred"] = action.is_preferred;
}

void to_json(json& out, const ReplInstructions& instructions) {
    out = {{"available", instructions.available},
           {"command", {instructions.program, "-R"}},
           {"message", "Run this command in a terminal to start the VeskScript REPL."}};
}

// ---- Signature help, inlay hints and the call hierarchy -----------------------------------------

Result<> decode(const json& params, InlayHintParams& out) {
    auto id = text_document_identifier(params);
    if (!id) return std::unexpected(id.error());
    auto range = member(params, "range", "");
    if (!range) return std::unexpected(range.error());
    auto decoded = decode_range_at(**range, "range");
    if (!decoded) return std::unexpected(decoded.error());
    out = InlayHintParams{std::move(*id), *decoded};
    return {};
}

void to_json(json& out, const CallHierarchyItem& item) {
    out = {{"name", item.name}, {"kind", item.kind}};
    if (item.detail) out["detail"] = *item.detail;
    out["uri"] = item.uri;
    out["range"] = item.range;
    out["selectionRange"] = item.selection_range;
}

Result<> decode(const json& params, CallHierarchyCallsParams& out) {
    auto item = member(params, "item", "");
    if (!item) return std::unexpected(item.error());
    const json& value = **item;
    CallHierarchyItem decoded;
    auto name = string_member(value, "name", "item");
    if (!name) return std::unexpected(name.error());
    decoded.name = std::move(*name);
    auto kind = integer_member<int>(value, "kind", "item");
    if (!kind) return std::unexpected(kind.error());
    decoded.kind = *kind;
    if (const json* detail = optional_member(value, "detail")) {
        if (!detail->is_string()) return fail("field `item.detail` must be a string");
        decoded.detail = detail->get<std::string>();
    }
    auto uri = string_member(value, "uri", "item");
    if (!uri) return std::unexpected(uri.error());
    decoded.uri = std::move(*uri);
    auto range = member(value, "range", "item");
    if (!range) return std::unexpected(range.error());
    auto full = decode_range_at(**range, "item.range");
    if (!full) return std::unexpected(full.error());
    decoded.range = *full;
    auto selection = member(value, "selectionRange", "item");
    if (!selection) return std::unexpected(selection.error());
    auto name_range = decode_range_at(**selection, "item.selectionRange");
    if (!name_range) return std::unexpected(name_range.error());
    decoded.selection_range = *name_range;
    out.item = std::move(decoded);
    return {};
}

void to_json(json& out, const CallHierarchyIncomingCall& call) {
    out = {{"from", call.from}, {"fromRanges", call.from_ranges}};
}

void to_json(json& out, const CallHierarchyOutgoingCall& call) {
    out = {{"to", call.to}, {"fromRanges", call.from_ranges}};
}

}  // namespace vesk::lsp

namespace {

nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

void nlohmann::adl_serializer<vesk::analysis::DependencyGraph>::to_json(nlohmann::json& out, const vesk::analysis::DependencyGraph& graph) {
    nlohmann::json nodes = nlohmann::json::array();
    for (const auto& node : graph.nodes) {
        nodes.push_back({{"id", node.id}, {"kind", node.kind}, {"uri", optional_text(node.uri)}});
    }
    nlohmann::json edges = nlohmann::json::array();
    for (const auto& edge : graph.edges) {
        edges.push_back({{"from", edge.from},
                         {"range", edge.range},
                         {"resolved", edge.resolved},
                         {"targetUri", optional_text(edge.target_uri)},
                         {"to", edge.to}});
    }
    out = {{"edges", std::move(edges)}, {"nodes", std::move(nodes)}};
}

void nlohmann::adl_serializer<vesk::analysis::PackageReport>::to_json(nlohmann::json& out, const vesk::analysis::PackageReport& report) {
    nlohmann::json diagnostics = nlohmann::json::array();
    for (const auto& diagnostic : report.diagnostics) {
        diagnostics.push_back({{"code", diagnostic.code},
                               {"message", diagnostic.message},
                               {"range", diagnostic.range},
                               {"severity", vesk::analysis::severity_name(diagnostic.severity)},
                               {"source", diagnostic.source},
                               {"uri", diagnostic.uri}});
    }
    out = {{"dependencies", report.dependencies},
           {"diagnostics", std::move(diagnostics)},
           {"moduleRoots", report.module_roots},
           {"root", optional_text(report.root)}};
}

void nlohmann::adl_serializer<vesk::toolchain::ToolOutput>::to_json(nlohmann::json& out,
                                                                    const vesk::toolchain::ToolOutput& output) {
    out = {{"command", output.command},
           {"status", output.status},
           {"success", output.success},
           {"stdout", output.stdout},
           {"stderr", output.stderr}};
}
