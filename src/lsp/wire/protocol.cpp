/*
 * Decodes client params into the protocol structs, and writes a few shapes straight as text. Each
 * read overload builds an ObjectMapper over its value and chains map calls with &&, so the first
 * missing or mistyped member stops the chain. JsonPath children name that member, and
 * JsonPath::fail keeps only the first message in the shared Root that decode reports. Some members
 * are read leniently through find and try_read, whose failures go to a scratch root and never
 * become the params' error. The writing half prints trees compactly for WriterMembers and writes
 * Range and SemanticTokens through JsonWriter directly.
 */
#include "lsp/wire/protocol.hpp"

#include <charconv>
#include <cstring>
#include <iterator>

namespace vesk::lsp {

// ---- Reading ----------------------------------------------------------------------------------

std::string JsonPath::text() const {
    // The text is built only on failure, by recursing to the root, which gives "". For root, then
    // member("contentChanges"), index(2) and member("range"), the steps give "contentChanges",
    // "contentChanges[2]" and then "contentChanges[2].range".
    if (parent_ == nullptr) return {};
    std::string out = parent_->text();
    if (key_.empty()) return out + "[" + std::to_string(index_) + "]";
    // No dot follows an empty prefix, so a top-level member reads "textDocument", not
    // ".textDocument".
    if (!out.empty()) out += '.';
    out += key_;
    return out;
}

bool JsonPath::fail(std::string message) const {
    // Later failures still answer false but leave the first message in place, so an outer reader's
    // message never replaces the inner one that caused it.
    if (!root_->error) root_->error = std::move(message);
    return false;
}

ObjectMapper::ObjectMapper(const json& value, const JsonPath& path) : value_(value), path_(path) {
    // The failure is recorded at construction, so callers need only `o &&` to stop. At the root
    // the path text is empty and the message names `params`: params [1] gives "expected an object
    // at `params`".
    if (!value.is_object()) {
        const std::string where = path.text();
        path.fail("expected an object at `" + (where.empty() ? std::string("params") : where) + "`");
    }
}

const json* ObjectMapper::find(std::string_view key) const {
    // Because a non-object answers null, find may be called before the mapper itself is checked,
    // as the workspace-folders reader does.
    if (!value_.is_object()) return nullptr;
    const auto found = value_.find(key);
    return found == value_.end() ? nullptr : &*found;
}

bool read(const json& value, std::string& out, const JsonPath& path) {
    if (!value.is_string()) return path.expected("a string");
    out = value.get_ref<const std::string&>();
    return true;
}

bool read(const json& value, bool& out, const JsonPath& path) {
    if (!value.is_boolean()) return path.expected("a boolean");
    out = value.get<bool>();
    return true;
}

// Accepts any value, null included, so a map into a json member fails only when the member is
// absent; map_object adds the shape check.
bool read(const json& value, json& out, const JsonPath&) {
    out = value;
    return true;
}

namespace {

// A member that must be an object, kept as it is.
bool map_object(const ObjectMapper& o, std::string_view key, json& out, const JsonPath& path) {
    if (!o.map(key, out)) return false;
    // For example, "options": 5 gives "field `options` must be an object", while an absent member
    // has already failed in map as missing.
    return out.is_object() || path.member(key).expected("an object");
}

}  // namespace

bool read(const json& value, Position& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    // The order of map calls is the order of checks: when line is missing, that is reported even
    // if character is also wrong.
    return o && o.map("line", out.line) && o.map("character", out.character);
}

bool read(const json& value, Range& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("start", out.start) && o.map("end", out.end);
}

bool read(const json& value, TextDocumentItem& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("uri", out.uri) && o.map("languageId", out.language_id) && o.map("version", out.version) &&
           o.map("text", out.text);
}

bool read(const json& value, TextDocumentIdentifier& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("uri", out.uri);
}

bool read(const json& value, VersionedTextDocumentIdentifier& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("uri", out.uri) && o.map("version", out.version);
}

bool read(const json& value, DidOpenTextDocumentParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document);
}

bool read(const json& value, ContentChange& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    // text is required and checked first; range goes through the optional overload, so an absent
    // or null range leaves it empty.
    return o && o.map("text", out.text) && o.map("range", out.range);
}

bool read(const json& value, DidChangeTextDocumentParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document) && o.map("contentChanges", out.content_changes);
}

bool read(const json& value, TextDocumentParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document);
}

bool read(const json& value, DocumentDiagnosticParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    if (!o || !o.map("textDocument", out.text_document)) return false;
    // Reset first so a reused struct keeps no old id; try_read uses a scratch root, so a
    // non-string previousResultId is dropped without failing the params.
    out.previous_result_id.reset();
    const json* previous = o.find("previousResultId");
    if (std::string id; previous != nullptr && try_read(*previous, id)) out.previous_result_id = std::move(id);
    return true;
}

bool read(const json& value, WorkspaceFolder& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("uri", out.uri) && o.map("name", out.name);
}

bool read(const json& value, DidChangeWorkspaceFoldersParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    const json* event = o.find("event");
    if (!o) return false;
    if (event == nullptr) return path.member("event").missing();
    // The child path is a named local because ObjectMapper keeps a reference to its path; a
    // temporary from member() would be gone before e.map runs.
    const JsonPath at = path.member("event");
    ObjectMapper e(*event, at);
    return e && e.map("added", out.added) && e.map("removed", out.removed);
}

bool read(const json& value, FileEvent& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("uri", out.uri) && o.map("type", out.type);
}

bool read(const json& value, DidChangeWatchedFilesParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("changes", out.changes);
}

bool read(const json& value, NumberOrString& out, const JsonPath& path) {
    // The value is copied as it is once its type passes; floats, booleans, null, arrays and
    // objects fail.
    if (!value.is_number_integer() && !value.is_string()) return path.expected("a number or a string");
    out.value = value;
    return true;
}

bool read(const json& value, CancelParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("id", out.id);
}

bool read(const json& value, InitializeParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    // capabilities must be present and an object, and is checked before the optional members;
    // processId, rootPath, rootUri and workspaceFolders may each be absent or null.
    if (!o || !map_object(o, "capabilities", out.capabilities, path)) return false;
    if (!o.map("processId", out.process_id) || !o.map("rootPath", out.root_path) || !o.map("rootUri", out.root_uri) ||
        !o.map("workspaceFolders", out.workspace_folders)) {
        return false;
    }
    const json* options = o.find("initializationOptions");
    // Copied whatever its shape; an absent member becomes null.
    out.initialization_options = options != nullptr ? *options : json(nullptr);
    return true;
}

bool read(const json& value, TextDocumentPositionParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document) && o.map("position", out.position);
}

bool read(const json& value, ReferenceParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    if (!o || !o.map("textDocument", out.text_document) || !o.map("position", out.position)) return false;
    const json* context = o.find("context");
    // context is required, and inside it includeDeclaration must be a boolean.
    if (context == nullptr) return path.member("context").missing();
    const JsonPath at = path.member("context");
    ObjectMapper c(*context, at);
    return c && c.map("includeDeclaration", out.include_declaration);
}

bool read(const json& value, RenameParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document) && o.map("position", out.position) &&
           o.map("newName", out.new_name);
}

bool read(const json& value, SelectionRangeParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document) && o.map("positions", out.positions);
}

bool read(const json& value, WorkspaceSymbolParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("query", out.query);
}

bool read(const json& value, HierarchyItem& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("name", out.name) && o.map("kind", out.kind) && o.map("detail", out.detail) &&
           o.map("uri", out.uri) && o.map("range", out.range) && o.map("selectionRange", out.selection_range);
}

bool read(const json& value, HierarchyItemParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("item", out.item);
}

bool read(const json& value, CompletionItemParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    if (!o || !o.map("label", out.label) || !o.map("kind", out.kind)) return false;
    // The whole item is copied, members the struct does not model included; has_documentation is
    // false for an absent or null documentation.
    out.item = value;
    const json* documentation = o.find("documentation");
    out.has_documentation = documentation != nullptr && !documentation->is_null();
    return true;
}

namespace {

// One entry of "previousResultIds".
struct PreviousResultId {
    Uri uri;
    std::string value;
};

bool read(const json& value, PreviousResultId& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("uri", out.uri) && o.map("value", out.value);
}

bool map_token(const ObjectMapper& o, std::optional<json>& out) {
    std::optional<NumberOrString> token;
    if (!o.map("workDoneToken", token)) return false;
    out.reset();
    // An absent or null token leaves out empty, but a token that is neither an integer nor a
    // string fails the whole params.
    if (token) out = std::move(token->value);
    return true;
}

}  // namespace

bool read(const json& value, WorkspaceDiagnosticParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    if (!o) return false;
    const json* previous = o.find("previousResultIds");
    // The list must be present and an array, but each entry is read with try_read: an entry
    // lacking uri or value is skipped, and for a repeated URI insert_or_assign keeps the last
    // value.
    if (previous == nullptr) return path.member("previousResultIds").missing();
    if (!previous->is_array()) return path.member("previousResultIds").expected("an array");
    out.previous_result_ids.clear();
    for (const json& entry : *previous) {
        if (PreviousResultId id; try_read(entry, id)) out.previous_result_ids.insert_or_assign(id.uri.text(), id.value);
    }
    // The token is read last, so a bad previousResultIds is reported before a bad token.
    return map_token(o, out.work_done_token);
}

bool read(const json& value, ExecuteCommandParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    if (!o || !o.map("command", out.command)) return false;
    const json* arguments = o.find("arguments");
    // Copied in any shape; an absent member gives null.
    out.arguments = arguments != nullptr ? *arguments : json(nullptr);
    return map_token(o, out.work_done_token);
}

bool read(const json& value, DocumentFormattingParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document) && map_object(o, "options", out.options, path);
}

bool read(const json& value, DocumentRangeFormattingParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document) && o.map("range", out.range) &&
           map_object(o, "options", out.options, path);
}

bool read(const json& value, CodeActionParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document) && o.map("range", out.range) &&
           map_object(o, "context", out.context, path);
}

bool read(const json& value, InlayHintParams& out, const JsonPath& path) {
    ObjectMapper o(value, path);
    return o && o.map("textDocument", out.text_document) && o.map("range", out.range);
}

// ---- Writing ----------------------------------------------------------------------------------

namespace {

// How the transport prints a tree.
std::string printed(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

void WriterMembers::write(std::string_view key, const json& value) {
    writer_.key(key);
    // printed gives compact text that keeps non-ASCII as UTF-8 and replaces invalid UTF-8 rather
    // than throwing.
    writer_.raw_value(printed(value));
}

void WriterMembers::write(std::string_view key, const std::vector<json>& values) {
    writer_.key(key);
    writer_.begin_array();
    // Each element is printed on its own and passed as raw text between the brackets.
    for (const json& value : values) writer_.raw_value(printed(value));
    writer_.end_array();
}

void write_json(JsonWriter& writer, const Range& range) {
    // The longest text: the fixed part, 61 bytes, and four numbers of ten digits.
    char text[112];
    char* at = text;
    const auto put = [&at](std::string_view piece) {
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    };
    // to_chars is bounded by the buffer's end, and the at most 101 bytes written always fit.
    const auto number = [&at, &text](std::uint32_t value) { at = std::to_chars(at, std::end(text), value).ptr; };
    // Keys go in name order, end before start and character before line, as members(Range) writes
    // them: start (1,2) and end (3,4) give
    // {"end":{"character":4,"line":3},"start":{"character":2,"line":1}}.
    put("{\"end\":{\"character\":");
    number(range.end.character);
    put(",\"line\":");
    number(range.end.line);
    put("},\"start\":{\"character\":");
    number(range.start.character);
    put(",\"line\":");
    number(range.start.line);
    put("}}");
    writer.raw_value({text, static_cast<std::size_t>(at - text)});
}

void write_json(JsonWriter& writer, const SemanticTokens& tokens) {
    // About three bytes per number plus room for the wrapper: 1000 numbers reserve 3016 bytes
    // before anything is written.
    writer.reserve(tokens.data.size() * 3 + 16);
    writer.begin_object();
    WriterMembers out(writer);
    // The member list writes "data", so the text matches what json(tokens) would print.
    members(out, tokens);
    writer.end_object();
}

}  // namespace vesk::lsp
