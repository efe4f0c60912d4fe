// The protocol shapes this server reads and writes, as plain structs.
//
// What the client sends is read by a `read` overload (`object_mapper.hpp`): strict where the
// protocol marks a member required, naming the member that is missing or of the wrong type; URIs
// are checked when they are read (`Uri`). What the server writes is described once per type by a
// member list (`json_members.hpp`), members in name order, which both builds the JSON value
// (`json(value)`) and writes the value straight as text (`write_json`); optional members without a
// value are left out, never written as null, unless the list says `nullable`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/project/package_report.hpp"
#include "analysis/types.hpp"
#include "lsp/wire/error.hpp"
#include "lsp/wire/json_members.hpp"
#include "lsp/wire/json_writer.hpp"
#include "lsp/wire/message.hpp"
#include "lsp/wire/object_mapper.hpp"
#include "lsp/wire/uri.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

using analysis::Position;
using analysis::Range;

// ---- Records of the other layers, as the protocol writes them --------------------------------

// Positions and ranges are the analysis' own records, already in protocol units.
template <typename Out>
void members(Out& out, const Position& position) {
    out("character", position.character);
    out("line", position.line);
}
template <typename Out>
void members(Out& out, const Range& range) {
    out("end", range.end);
    out("start", range.start);
}
// A range is in nearly every answer and most of a long one's bytes, so the writer takes it in one
// step rather than member by member: the same text as the member lists give (which the writer
// test compares with the tree's on every shape).
void write_json(JsonWriter& writer, const Range& range);
bool read(const json& value, Position& out, const JsonPath& path);
bool read(const json& value, Range& out, const JsonPath& path);

// The whole-workspace reports are answered as they are: absent values null.
template <typename Out>
void members(Out& out, const analysis::DependencyNode& node) {
    out("id", node.id);
    out("kind", node.kind);
    out("uri", nullable(node.uri));
}
template <typename Out>
void members(Out& out, const analysis::DependencyEdge& edge) {
    out("from", edge.from);
    out("range", edge.range);
    out("resolved", edge.resolved);
    out("targetUri", nullable(edge.target_uri));
    out("to", edge.to);
}
template <typename Out>
void members(Out& out, const analysis::DependencyGraph& graph) {
    out("edges", graph.edges);
    out("nodes", graph.nodes);
}
template <typename Out>
void members(Out& out, const analysis::PackageDiagnostic& diagnostic) {
    out("code", diagnostic.code);
    out("message", diagnostic.message);
    out("range", diagnostic.range);
    out("severity", analysis::severity_name(diagnostic.severity));
    out("source", diagnostic.source);
    out("uri", diagnostic.uri);
}
template <typename Out>
void members(Out& out, const analysis::PackageReport& report) {
    out("dependencies", report.dependencies);
    out("diagnostics", report.diagnostics);
    out("moduleRoots", report.module_roots);
    out("root", nullable(report.root));
}

// A tool run answers its command line, exit status text, success and captured output.
template <typename Out>
void members(Out& out, const toolchain::ToolOutput& output) {
    out("command", output.command);
    out("status", output.status);
    out("stderr", output.stderr);
    out("stdout", output.stdout);
    out("success", output.success);
}

// ---- Params ---------------------------------------------------------------------------------

// The params of a method that reads none: anything reads.
struct NoParams {};
inline bool read(const json&, NoParams&, const JsonPath&) { return true; }

struct TextDocumentItem {
    Uri uri;
    std::string language_id;
    std::int32_t version = 0;
    std::string text;
};
bool read(const json& value, TextDocumentItem& out, const JsonPath& path);

struct TextDocumentIdentifier {
    Uri uri;
};
bool read(const json& value, TextDocumentIdentifier& out, const JsonPath& path);

struct VersionedTextDocumentIdentifier {
    Uri uri;
    std::int32_t version = 0;
};
bool read(const json& value, VersionedTextDocumentIdentifier& out, const JsonPath& path);

struct DidOpenTextDocumentParams {
    TextDocumentItem text_document;
};
bool read(const json& value, DidOpenTextDocumentParams& out, const JsonPath& path);

// One entry of "contentChanges".
struct ContentChange {
    std::optional<Range> range;
    std::string text;
};
bool read(const json& value, ContentChange& out, const JsonPath& path);

struct DidChangeTextDocumentParams {
    VersionedTextDocumentIdentifier text_document;
    std::vector<ContentChange> content_changes;
};
bool read(const json& value, DidChangeTextDocumentParams& out, const JsonPath& path);

// Params that carry only `textDocument`: closing, folding ranges, document symbols and the views
// that come with it.
struct TextDocumentParams {
    TextDocumentIdentifier text_document;
};
bool read(const json& value, TextDocumentParams& out, const JsonPath& path);

// "textDocument/diagnostic": the document and the result id of the client's last report for it
// (one that is not a string is ignored).
struct DocumentDiagnosticParams {
    TextDocumentIdentifier text_document;
    std::optional<std::string> previous_result_id;
};
bool read(const json& value, DocumentDiagnosticParams& out, const JsonPath& path);

struct WorkspaceFolder {
    Uri uri;
    std::string name;
};
bool read(const json& value, WorkspaceFolder& out, const JsonPath& path);

struct DidChangeWorkspaceFoldersParams {
    std::vector<WorkspaceFolder> added;
    std::vector<WorkspaceFolder> removed;
};
bool read(const json& value, DidChangeWorkspaceFoldersParams& out, const JsonPath& path);

struct FileEvent {
    Uri uri;
    std::int32_t type = 0;
};
bool read(const json& value, FileEvent& out, const JsonPath& path);

struct DidChangeWatchedFilesParams {
    std::vector<FileEvent> changes;
};
bool read(const json& value, DidChangeWatchedFilesParams& out, const JsonPath& path);

// A request id or a progress token: a number or a string.
struct NumberOrString {
    json value;
};
bool read(const json& value, NumberOrString& out, const JsonPath& path);

struct CancelParams {
    NumberOrString id;
};
bool read(const json& value, CancelParams& out, const JsonPath& path);

struct InitializeParams {
    std::optional<std::int64_t> process_id;
    std::optional<std::string> root_path;
    std::optional<Uri> root_uri;
    std::optional<std::vector<WorkspaceFolder>> workspace_folders;
    json capabilities;
    json initialization_options;  // null when absent
};
bool read(const json& value, InitializeParams& out, const JsonPath& path);

struct TextDocumentPositionParams {
    TextDocumentIdentifier text_document;
    Position position;
};
bool read(const json& value, TextDocumentPositionParams& out, const JsonPath& path);

struct ReferenceParams {
    TextDocumentIdentifier text_document;
    Position position;
    bool include_declaration = false;
};
bool read(const json& value, ReferenceParams& out, const JsonPath& path);

struct RenameParams {
    TextDocumentIdentifier text_document;
    Position position;
    std::string new_name;
};
bool read(const json& value, RenameParams& out, const JsonPath& path);

struct SelectionRangeParams {
    TextDocumentIdentifier text_document;
    std::vector<Position> positions;
};
bool read(const json& value, SelectionRangeParams& out, const JsonPath& path);

struct WorkspaceSymbolParams {
    std::string query;
};
bool read(const json& value, WorkspaceSymbolParams& out, const JsonPath& path);

// A call or type hierarchy item, as written to the client and as the client sends it back
// ("tags" and "data" are neither written nor read). The URI is kept as sent: an item whose URI
// does not parse converts back to no item, like an item of another kind.
struct HierarchyItem {
    std::string name;
    int kind = 0;
    std::optional<std::string> detail;
    std::string uri;
    Range range;
    Range selection_range;
};
template <typename Out>
void members(Out& out, const HierarchyItem& item) {
    out("detail", item.detail);
    out("kind", item.kind);
    out("name", item.name);
    out("range", item.range);
    out("selectionRange", item.selection_range);
    out("uri", item.uri);
}
bool read(const json& value, HierarchyItem& out, const JsonPath& path);

// "callHierarchy/incomingCalls", "callHierarchy/outgoingCalls", "typeHierarchy/supertypes" and
// "typeHierarchy/subtypes".
struct HierarchyItemParams {
    HierarchyItem item;
};
bool read(const json& value, HierarchyItemParams& out, const JsonPath& path);

// A completion item sent back for resolving: the members the server looks at, and the item
// itself, which goes back to the client with at most `documentation` added.
struct CompletionItemParams {
    json item;
    std::string label;
    std::optional<std::int32_t> kind;
    bool has_documentation = false;
};
bool read(const json& value, CompletionItemParams& out, const JsonPath& path);

// The work-done token and the result ids the client holds from an earlier "workspace/diagnostic",
// by document URI; the previous result ids must be there, as the protocol says.
struct WorkspaceDiagnosticParams {
    std::optional<json> work_done_token;  // a number or a string
    std::map<std::string, std::string, std::less<>> previous_result_ids;  // malformed entries are skipped
};
bool read(const json& value, WorkspaceDiagnosticParams& out, const JsonPath& path);

struct ExecuteCommandParams {
    std::string command;
    json arguments;  // null when absent
    std::optional<json> work_done_token;  // a number or a string
};
bool read(const json& value, ExecuteCommandParams& out, const JsonPath& path);

// "textDocument/formatting" and "textDocument/rangeFormatting": the options (and the range) are
// read but play no part, since the whole document is always formatted.
struct DocumentFormattingParams {
    TextDocumentIdentifier text_document;
    json options;
};
bool read(const json& value, DocumentFormattingParams& out, const JsonPath& path);

struct DocumentRangeFormattingParams {
    TextDocumentIdentifier text_document;
    Range range;
    json options;
};
bool read(const json& value, DocumentRangeFormattingParams& out, const JsonPath& path);

// The context (the client's diagnostics and the kinds it asks for) is read but not used.
struct CodeActionParams {
    TextDocumentIdentifier text_document;
    Range range;
    json context;
};
bool read(const json& value, CodeActionParams& out, const JsonPath& path);

struct InlayHintParams {
    TextDocumentIdentifier text_document;
    Range range;
};
bool read(const json& value, InlayHintParams& out, const JsonPath& path);

// The params in `Result` form, for callers outside the binding table.
template <typename Params>
Result<Params> decode_params(const json& params) {
    Params out{};
    if (auto decoded = decode(params, out); !decoded) return std::unexpected(decoded.error());
    return out;
}

// ---- Results and notifications -------------------------------------------------------------

struct MarkupContent {
    std::string value;  // always markdown
};
template <typename Out>
void members(Out& out, const MarkupContent& content) {
    out("kind", "markdown");
    out("value", content.value);
}

// The hover text of the analysis is a bare string; rendered documentation is markdown.
struct Hover {
    std::variant<std::string, MarkupContent> contents;
    Range range;
};
template <typename Out>
void members(Out& out, const Hover& hover) {
    out("contents", hover.contents);
    out("range", hover.range);
}

struct TextEdit {
    Range range;
    std::string new_text;
};
template <typename Out>
void members(Out& out, const TextEdit& edit) {
    out("newText", edit.new_text);
    out("range", edit.range);
}

// Borrows its texts from the analysis store, as the item is written when the answer is.
struct CompletionItem {
    std::string_view label;
    std::optional<std::string_view> detail;
    int kind = 0;
    std::optional<MarkupContent> documentation;
    std::optional<TextEdit> text_edit;
    std::optional<std::string_view> filter_text;
};
template <typename Out>
void members(Out& out, const CompletionItem& item) {
    out("detail", item.detail);
    out("documentation", item.documentation);
    out("filterText", item.filter_text);
    out("kind", item.kind);
    out("label", item.label);
    out("textEdit", item.text_edit);
}

struct Location {
    std::string uri;
    Range range;
};
template <typename Out>
void members(Out& out, const Location& location) {
    out("range", location.range);
    out("uri", location.uri);
}

// Always a read highlight.
struct DocumentHighlight {
    Range range;
};
template <typename Out>
void members(Out& out, const DocumentHighlight& highlight) {
    out("kind", 2);
    out("range", highlight.range);
}

// The document of an edit, always without a version.
struct UnversionedDocument {
    std::string_view uri;
};
template <typename Out>
void members(Out& out, const UnversionedDocument& document) {
    out("uri", document.uri);
    out("version", nullptr);
}

// The edits of one document; the version is always null.
struct TextDocumentEdit {
    std::string uri;
    std::vector<TextEdit> edits;
};
template <typename Out>
void members(Out& out, const TextDocumentEdit& edit) {
    out("edits", edit.edits);
    out("textDocument", UnversionedDocument{edit.uri});
}

// Written as `documentChanges` only.
struct WorkspaceEdit {
    std::vector<TextDocumentEdit> document_changes;
};
template <typename Out>
void members(Out& out, const WorkspaceEdit& edit) {
    out("documentChanges", edit.document_changes);
}

struct FoldingRange {
    std::uint32_t start_line = 0;
    std::uint32_t start_character = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_character = 0;
    std::optional<std::string> kind;
};
template <typename Out>
void members(Out& out, const FoldingRange& range) {
    out("endCharacter", range.end_character);
    out("endLine", range.end_line);
    out("kind", range.kind);
    out("startCharacter", range.start_character);
    out("startLine", range.start_line);
}

struct SelectionRange {
    Range range;
    std::unique_ptr<SelectionRange> parent;
};
template <typename Out>
void members(Out& out, const SelectionRange& range) {
    out("parent", range.parent);
    out("range", range.range);
}

// The hierarchical outline form, without children. Its texts borrow from the analysis store, as
// the answer is written before the store can change.
struct DocumentSymbol {
    std::string_view name;
    std::optional<std::string_view> detail;
    int kind = 0;
    Range range;
    Range selection_range;
};
template <typename Out>
void members(Out& out, const DocumentSymbol& symbol) {
    out("detail", symbol.detail);
    out("kind", symbol.kind);
    out("name", symbol.name);
    out("range", symbol.range);
    out("selectionRange", symbol.selection_range);
}

// A location whose URI borrows from the analysis store.
struct BorrowedLocation {
    std::string_view uri;
    Range range;
};
template <typename Out>
void members(Out& out, const BorrowedLocation& location) {
    out("range", location.range);
    out("uri", location.uri);
}

// Borrows its texts from the analysis store like DocumentSymbol; `location` is written from the
// URI and the range.
struct WorkspaceSymbol {
    std::string_view name;
    int kind = 0;
    std::optional<std::string_view> container_name;
    std::string_view uri;
    Range range;
};
template <typename Out>
void members(Out& out, const WorkspaceSymbol& symbol) {
    out("containerName", symbol.container_name);
    out("kind", symbol.kind);
    out("location", BorrowedLocation{symbol.uri, symbol.range});
    out("name", symbol.name);
}

// One signature with plain parameter labels; the active signature is always the first.
struct SignatureHelp {
    std::string label;
    std::vector<std::string> parameters;
    std::uint32_t active_parameter = 0;
};
struct ParameterLabel {
    std::string_view label;
};
template <typename Out>
void members(Out& out, const ParameterLabel& parameter) {
    out("label", parameter.label);
}
// The one signature of a SignatureHelp, as the protocol nests it.
struct SignatureInformation {
    const SignatureHelp& help;
};
template <typename Out>
void members(Out& out, const SignatureInformation& signature) {
    out("activeParameter", signature.help.active_parameter);
    out("label", signature.help.label);
    std::vector<ParameterLabel> parameters;
    parameters.reserve(signature.help.parameters.size());
    for (const std::string& parameter : signature.help.parameters) parameters.push_back({parameter});
    out("parameters", parameters);
}
template <typename Out>
void members(Out& out, const SignatureHelp& help) {
    out("activeParameter", help.active_parameter);
    out("activeSignature", 0);
    out("signatures", std::vector<SignatureInformation>{{help}});
}

// A parameter-name hint, padded on the right.
struct InlayHint {
    Position position;
    std::string label;
};
template <typename Out>
void members(Out& out, const InlayHint& hint) {
    out("kind", 2);
    out("label", hint.label);
    out("paddingRight", true);
    out("position", hint.position);
}

struct SemanticTokens {
    std::vector<std::uint32_t> data;
};
template <typename Out>
void members(Out& out, const SemanticTokens& tokens) {
    out("data", tokens.data);
}
// Written with the room its numbers take reserved first.
void write_json(JsonWriter& writer, const SemanticTokens& tokens);

// Range, severity (1, 2 or 4), code, source and message; nothing else.
struct Diagnostic {
    Range range;
    int severity = 1;
    std::string code;
    std::string source;
    std::string message;
};
template <typename Out>
void members(Out& out, const Diagnostic& diagnostic) {
    out("code", diagnostic.code);
    out("message", diagnostic.message);
    out("range", diagnostic.range);
    out("severity", diagnostic.severity);
    out("source", diagnostic.source);
}

// The diagnostics of one document as a pulled report, for a document and in the workspace
// answer alike: a full report, with a result id for a client that pulls diagnostics; `unchanged`
// answers {"kind": "unchanged", "resultId"} without the items.
template <typename Out, typename Report>
void diagnostic_report_members(Out& out, const Report& report) {
    if (report.unchanged) {
        out("kind", std::string_view("unchanged"));
        out("resultId", report.result_id.value_or(""));
        return;
    }
    out("items", report.items);
    out("kind", std::string_view("full"));
    out("resultId", report.result_id);
}

// The answer of "textDocument/diagnostic".
struct FullDocumentDiagnosticReport {
    std::vector<Diagnostic> items;
    std::optional<std::string> result_id;
    bool unchanged = false;
};
template <typename Out>
void members(Out& out, const FullDocumentDiagnosticReport& report) {
    diagnostic_report_members(out, report);
}

// One document of the answer of "workspace/diagnostic"; `version` is null for a closed document.
struct WorkspaceFullDocumentDiagnosticReport {
    std::string uri;
    std::optional<std::int32_t> version;
    std::vector<Diagnostic> items;
    std::optional<std::string> result_id;
    bool unchanged = false;
};
template <typename Out>
void members(Out& out, const WorkspaceFullDocumentDiagnosticReport& report) {
    diagnostic_report_members(out, report);
    out("uri", report.uri);
    out("version", nullable(report.version));
}

struct WorkspaceDiagnosticReport {
    std::vector<WorkspaceFullDocumentDiagnosticReport> items;
};
template <typename Out>
void members(Out& out, const WorkspaceDiagnosticReport& report) {
    out("items", report.items);
}

// A link with its target URI and tooltip; never `data`.
struct DocumentLink {
    Range range;
    std::string target;
    std::string tooltip;
};
template <typename Out>
void members(Out& out, const DocumentLink& link) {
    out("range", link.range);
    out("target", link.target);
    out("tooltip", link.tooltip);
}

// The answer of "vesk.indexDocs": the module files visited and those with documentation.
struct DocumentationIndexResult {
    std::size_t indexed = 0;
    std::size_t documented = 0;
};
template <typename Out>
void members(Out& out, const DocumentationIndexResult& result) {
    out("documented", result.documented);
    out("indexed", result.indexed);
}

// A "$/progress" value: "begin", "report" or "end", with the members each kind has.
struct WorkDoneProgress {
    std::string kind;
    std::optional<std::string> title;  // begin only
    std::optional<std::string> message;
    std::optional<int> percentage;  // begin and report
    bool cancellable = true;        // begin and report
};
template <typename Out>
void members(Out& out, const WorkDoneProgress& progress) {
    if (progress.kind != "end") out("cancellable", progress.cancellable);
    out("kind", progress.kind);
    out("message", progress.message);
    out("percentage", progress.percentage);
    out("title", progress.title);
}

// "$/progress": the client's token and the value.
struct ProgressParams {
    const json& token;
    const WorkDoneProgress& value;
};
template <typename Out>
void members(Out& out, const ProgressParams& params) {
    out("token", params.token);
    out("value", params.value);
}

// "client/registerCapability" for "workspace/didChangeWatchedFiles": a watcher's pattern is absolute
// or, for a client that takes them, relative to a base URI.
struct RelativePattern {
    std::string base_uri;
    std::string pattern;
};
template <typename Out>
void members(Out& out, const RelativePattern& pattern) {
    out("baseUri", pattern.base_uri);
    out("pattern", pattern.pattern);
}

struct FileSystemWatcher {
    std::variant<std::string, RelativePattern> glob_pattern;
};
template <typename Out>
void members(Out& out, const FileSystemWatcher& watcher) {
    out("globPattern", watcher.glob_pattern);
}

struct WatchedFilesRegistrationOptions {
    std::vector<FileSystemWatcher> watchers;
};
template <typename Out>
void members(Out& out, const WatchedFilesRegistrationOptions& options) {
    out("watchers", options.watchers);
}

struct Registration {
    std::string id;
    std::string method;
    WatchedFilesRegistrationOptions register_options;
};
template <typename Out>
void members(Out& out, const Registration& registration) {
    out("id", registration.id);
    out("method", registration.method);
    out("registerOptions", registration.register_options);
}

struct RegistrationParams {
    std::vector<Registration> registrations;
};
template <typename Out>
void members(Out& out, const RegistrationParams& params) {
    out("registrations", params.registrations);
}

// "client/unregisterCapability".
struct Unregistration {
    std::string id;
    std::string method;
};
template <typename Out>
void members(Out& out, const Unregistration& unregistration) {
    out("id", unregistration.id);
    out("method", unregistration.method);
}

struct UnregistrationParams {
    std::vector<Unregistration> unregistrations;
};
template <typename Out>
void members(Out& out, const UnregistrationParams& params) {
    out("unregisterations", params.unregistrations);  // the protocol spells the member this way
}

// "window/workDoneProgress/create".
struct WorkDoneProgressCreateParams {
    std::string token;
};
template <typename Out>
void members(Out& out, const WorkDoneProgressCreateParams& params) {
    out("token", params.token);
}

// "window/logMessage" of type Log.
struct LogMessageParams {
    std::string message;
};
template <typename Out>
void members(Out& out, const LogMessageParams& params) {
    out("message", params.message);
    out("type", 4);
}

// "textDocument/publishDiagnostics"; `version` is left out when there is none.
struct PublishDiagnosticsParams {
    std::string uri;
    std::vector<Diagnostic> diagnostics;
    std::optional<std::int32_t> version;
};
template <typename Out>
void members(Out& out, const PublishDiagnosticsParams& params) {
    out("diagnostics", params.diagnostics);
    out("uri", params.uri);
    out("version", params.version);
}

// A long list answered straight from analysis records (hundreds of thousands of workspace
// symbols): `convert` makes each protocol value as it is written, so no converted copy of the list
// is ever held. The records belong to the analysis store, which does not change before the answer
// has been written.
template <typename Record, auto convert>
struct ConvertedList {
    std::vector<const Record*> records;
};
template <typename Record, auto convert>
void to_json(json& out, const ConvertedList<Record, convert>& list) {
    out = json::array();
    for (const Record* record : list.records) out.push_back(convert(*record));
}
template <typename Record, auto convert>
void write_json(JsonWriter& writer, const ConvertedList<Record, convert>& list) {
    writer.begin_array();
    for (const Record* record : list.records) write_json(writer, convert(*record));
    writer.end_array();
}

// A result as JSON; an absent single answer is null.
template <typename T>
json encode(const T& value) {
    return json(value);
}
template <typename T>
json encode(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// ---- Code lenses, code actions and command answers ------------------------------------------

struct Command {
    std::string title;
    std::string command;
    std::vector<json> arguments;
};
template <typename Out>
void members(Out& out, const Command& command) {
    out("arguments", command.arguments);
    out("command", command.command);
    out("title", command.title);
}

// Without `data`: lenses are complete when sent.
struct CodeLens {
    Range range;
    Command command;
};
template <typename Out>
void members(Out& out, const CodeLens& lens) {
    out("command", lens.command);
    out("range", lens.range);
}

// A workspace edit in the `changes` form: the edits of each document by URI.
struct WorkspaceEditChanges {
    std::map<std::string, std::vector<TextEdit>> changes;
};
template <typename Out>
void members(Out& out, const WorkspaceEditChanges& edit) {
    out("changes", edit.changes);
}

// A workspace edit that creates one file, neither overwriting it nor failing when it exists.
struct CreateFileEdit {
    std::string uri;
};
struct CreateFileOptions {};
template <typename Out>
void members(Out& out, const CreateFileOptions&) {
    out("ignoreIfExists", true);
    out("overwrite", false);
}
struct CreateFile {
    std::string_view uri;
};
template <typename Out>
void members(Out& out, const CreateFile& create) {
    out("kind", "create");
    out("options", CreateFileOptions{});
    out("uri", create.uri);
}
template <typename Out>
void members(Out& out, const CreateFileEdit& edit) {
    out("documentChanges", std::vector<CreateFile>{{edit.uri}});
}

struct CodeAction {
    std::string title;
    std::string kind;
    std::optional<std::vector<Diagnostic>> diagnostics;
    std::variant<std::monostate, WorkspaceEdit, WorkspaceEditChanges, CreateFileEdit> edit;  // none: no `edit`
    bool is_preferred = false;
};
template <typename Out>
void members(Out& out, const CodeAction& action) {
    out("diagnostics", action.diagnostics);
    out("edit", action.edit);
    out("isPreferred", action.is_preferred);
    out("kind", action.kind);
    out("title", action.title);
}

// The answer of "vesk.replInstructions": how to start the REPL with the runtime that was found
// (or "vesk" when none was).
struct ReplInstructions {
    bool available = false;
    std::string program;
};
template <typename Out>
void members(Out& out, const ReplInstructions& instructions) {
    out("available", instructions.available);
    out("command", std::vector<std::string_view>{instructions.program, "-R"});
    out("message", "Run this command in a terminal to start the VeskScript REPL.");
}

// ---- The call hierarchy's answers --------------------------------------------------------------

struct CallHierarchyIncomingCall {
    HierarchyItem from;
    std::vector<Range> from_ranges;
};
template <typename Out>
void members(Out& out, const CallHierarchyIncomingCall& call) {
    out("from", call.from);
    out("fromRanges", call.from_ranges);
}

struct CallHierarchyOutgoingCall {
    HierarchyItem to;
    std::vector<Range> from_ranges;
};
template <typename Out>
void members(Out& out, const CallHierarchyOutgoingCall& call) {
    out("fromRanges", call.from_ranges);
    out("to", call.to);
}

}  // namespace vesk::lsp
