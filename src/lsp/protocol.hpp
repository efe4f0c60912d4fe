// The protocol shapes this server reads and writes, as plain structs, each with its decoding or
// encoding beside it. Decoding is strict where the protocol marks a member required and names the
// member that is missing or of the wrong type; encoding leaves optional members without a value
// out, never writing them as null. Results encode through `to_json`, so `json(value)` works for
// every result struct and for vectors of them. The results that come in long lists also write
// themselves straight as text (`write_json`, members in name order so that the text is the
// tree's byte for byte); the binding table prefers that way wherever it exists.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/package_report.hpp"
#include "analysis/types.hpp"
#include "lsp/error.hpp"
#include "lsp/json_writer.hpp"
#include "lsp/message.hpp"
#include "lsp/text_document.hpp"
#include "toolchain/toolchain.hpp"

// Positions and ranges are the analysis' own records, already in protocol units.
template <>
struct nlohmann::adl_serializer<vesk::analysis::Position> {
    static void to_json(json& out, const vesk::analysis::Position& position) {
        out = {{"line", position.line}, {"character", position.character}};
    }
};
template <>
struct nlohmann::adl_serializer<vesk::analysis::Range> {
    static void to_json(json& out, const vesk::analysis::Range& range) { out = {{"start", range.start}, {"end", range.end}}; }
};

// The whole-workspace reports are answered as they are: members in name order, absent values null.
template <>
struct nlohmann::adl_serializer<vesk::analysis::DependencyGraph> {
    static void to_json(json& out, const vesk::analysis::DependencyGraph& graph);
};
template <>
struct nlohmann::adl_serializer<vesk::analysis::PackageReport> {
    static void to_json(json& out, const vesk::analysis::PackageReport& report);
};

// A tool run answers its command line, exit status text, success and captured output.
template <>
struct nlohmann::adl_serializer<vesk::toolchain::ToolOutput> {
    static void to_json(json& out, const vesk::toolchain::ToolOutput& output);
};

namespace vesk::lsp {

void write_json(JsonWriter& writer, const Position& position);
void write_json(JsonWriter& writer, const Range& range);

// ---- Params ---------------------------------------------------------------------------------

// The params of a method that reads none (or none yet): anything decodes.
struct NoParams {};
Result<> decode(const json& params, NoParams& out);

// Params taken as they come, for methods whose reading rules are their own.
Result<> decode(const json& params, json& out);

Result<> decode(const json& value, Position& out);
Result<> decode(const json& value, Range& out);

struct TextDocumentItem {
    std::string uri;
    std::string language_id;
    std::int32_t version = 0;
    std::string text;
};

struct TextDocumentIdentifier {
    std::string uri;
};

struct VersionedTextDocumentIdentifier {
    std::string uri;
    std::int32_t version = 0;
};

struct DidOpenTextDocumentParams {
    TextDocumentItem text_document;
};
Result<> decode(const json& params, DidOpenTextDocumentParams& out);

struct DidChangeTextDocumentParams {
    VersionedTextDocumentIdentifier text_document;
    std::vector<ContentChange> content_changes;
};
Result<> decode(const json& params, DidChangeTextDocumentParams& out);

// Params that carry only `textDocument`: closing, folding ranges, document symbols and the views
// that come with it.
struct TextDocumentParams {
    TextDocumentIdentifier text_document;
};
Result<> decode(const json& params, TextDocumentParams& out);

// "textDocument/diagnostic": the document and the result id of the client's last report for it
// (one that is not a string is ignored).
struct DocumentDiagnosticParams {
    TextDocumentIdentifier text_document;
    std::optional<std::string> previous_result_id;
};
Result<> decode(const json& params, DocumentDiagnosticParams& out);

struct WorkspaceFolder {
    std::string uri;
    std::string name;
};

struct DidChangeWorkspaceFoldersParams {
    std::vector<WorkspaceFolder> added;
    std::vector<WorkspaceFolder> removed;
};
Result<> decode(const json& params, DidChangeWorkspaceFoldersParams& out);

struct FileEvent {
    std::string uri;
    std::int32_t type = 0;
};

struct DidChangeWatchedFilesParams {
    std::vector<FileEvent> changes;
};
Result<> decode(const json& params, DidChangeWatchedFilesParams& out);

struct CancelParams {
    json id;  // number or string
};
Result<> decode(const json& params, CancelParams& out);

struct InitializeParams {
    std::optional<std::int64_t> process_id;
    std::optional<std::string> root_path;
    std::optional<std::string> root_uri;
    std::optional<std::vector<WorkspaceFolder>> workspace_folders;
    json capabilities;
    json initialization_options;  // null when absent
};
Result<> decode(const json& params, InitializeParams& out);

struct TextDocumentPositionParams {
    TextDocumentIdentifier text_document;
    Position position;
};
Result<> decode(const json& params, TextDocumentPositionParams& out);

struct ReferenceParams {
    TextDocumentIdentifier text_document;
    Position position;
    bool include_declaration = false;
};
Result<> decode(const json& params, ReferenceParams& out);

struct RenameParams {
    TextDocumentIdentifier text_document;
    Position position;
    std::string new_name;
};
Result<> decode(const json& params, RenameParams& out);

struct SelectionRangeParams {
    TextDocumentIdentifier text_document;
    std::vector<Position> positions;
};
Result<> decode(const json& params, SelectionRangeParams& out);

struct WorkspaceSymbolParams {
    std::string query;
};
Result<> decode(const json& params, WorkspaceSymbolParams& out);

// A type hierarchy item, as written to the client and as the client sends it back ("tags" and
// "data" are neither written nor read).
struct TypeHierarchyItem {
    std::string name;
    int kind = 0;
    std::optional<std::string> detail;
    std::string uri;
    Range range;
    Range selection_range;
};
void to_json(json& out, const TypeHierarchyItem& item);

// "typeHierarchy/supertypes" and "typeHierarchy/subtypes".
struct TypeHierarchyItemParams {
    TypeHierarchyItem item;
};
Result<> decode(const json& params, TypeHierarchyItemParams& out);

// A completion item sent back for resolving: the members the server looks at, and the item
// itself, which goes back to the client with at most `documentation` added.
struct CompletionItemParams {
    json item;
    std::string label;
    std::optional<std::int32_t> kind;
    bool has_documentation = false;
};
Result<> decode(const json& params, CompletionItemParams& out);

// Only the work-done token is read; the previous result ids must be there, as the protocol says.
// The result ids the client holds from an earlier "workspace/diagnostic", by document URI.
struct WorkspaceDiagnosticParams {
    std::optional<json> work_done_token;  // a number or a string
    std::map<std::string, std::string, std::less<>> previous_result_ids;  // malformed entries are skipped
};
Result<> decode(const json& params, WorkspaceDiagnosticParams& out);

struct ExecuteCommandParams {
    std::string command;
    json arguments;  // null when absent
    std::optional<json> work_done_token;  // a number or a string
};
Result<> decode(const json& params, ExecuteCommandParams& out);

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
void to_json(json& out, const MarkupContent& content);
void write_json(JsonWriter& writer, const MarkupContent& content);

// The hover text of the analysis is a bare string; rendered documentation is markdown.
struct Hover {
    std::variant<std::string, MarkupContent> contents;
    Range range;
};
void to_json(json& out, const Hover& hover);

struct TextEdit {
    Range range;
    std::string new_text;
};
void to_json(json& out, const TextEdit& edit);
void write_json(JsonWriter& writer, const TextEdit& edit);

struct CompletionItem {
    std::string label;
    std::optional<std::string> detail;
    int kind = 0;
    std::optional<MarkupContent> documentation;
    std::optional<TextEdit> text_edit;
    std::optional<std::string> filter_text;
};
void to_json(json& out, const CompletionItem& item);
void write_json(JsonWriter& writer, const CompletionItem& item);

struct Location {
    std::string uri;
    Range range;
};
void to_json(json& out, const Location& location);
void write_json(JsonWriter& writer, const Location& location);

// Always a read highlight.
struct DocumentHighlight {
    Range range;
};
void to_json(json& out, const DocumentHighlight& highlight);
void write_json(JsonWriter& writer, const DocumentHighlight& highlight);

// The edits of one document; the version is always null.
struct TextDocumentEdit {
    std::string uri;
    std::vector<TextEdit> edits;
};
void to_json(json& out, const TextDocumentEdit& edit);
void write_json(JsonWriter& writer, const TextDocumentEdit& edit);

// Written as `documentChanges` only.
struct WorkspaceEdit {
    std::vector<TextDocumentEdit> document_changes;
};
void to_json(json& out, const WorkspaceEdit& edit);
void write_json(JsonWriter& writer, const WorkspaceEdit& edit);

struct FoldingRange {
    std::uint32_t start_line = 0;
    std::uint32_t start_character = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_character = 0;
    std::optional<std::string> kind;
};
void to_json(json& out, const FoldingRange& range);
void write_json(JsonWriter& writer, const FoldingRange& range);

struct SelectionRange {
    Range range;
    std::unique_ptr<SelectionRange> parent;
};
void to_json(json& out, const SelectionRange& range);

// The hierarchical outline form, without children. Its texts borrow from the analysis store, as
// the answer is written before the store can change.
struct DocumentSymbol {
    std::string_view name;
    std::optional<std::string_view> detail;
    int kind = 0;
    Range range;
    Range selection_range;
};
void to_json(json& out, const DocumentSymbol& symbol);
void write_json(JsonWriter& writer, const DocumentSymbol& symbol);

// Borrows its texts from the analysis store like DocumentSymbol; `location` is written from the
// URI and the range.
struct WorkspaceSymbol {
    std::string_view name;
    int kind = 0;
    std::optional<std::string_view> container_name;
    std::string_view uri;
    Range range;
};
void to_json(json& out, const WorkspaceSymbol& symbol);
void write_json(JsonWriter& writer, const WorkspaceSymbol& symbol);

// One signature with plain parameter labels; the active signature is always the first.
struct SignatureHelp {
    std::string label;
    std::vector<std::string> parameters;
    std::uint32_t active_parameter = 0;
};
void to_json(json& out, const SignatureHelp& help);

// A parameter-name hint, padded on the right.
struct InlayHint {
    Position position;
    std::string label;
};
void to_json(json& out, const InlayHint& hint);
void write_json(JsonWriter& writer, const InlayHint& hint);

struct SemanticTokens {
    std::vector<std::uint32_t> data;
};
void to_json(json& out, const SemanticTokens& tokens);
void write_json(JsonWriter& writer, const SemanticTokens& tokens);

// Range, severity (1, 2 or 4), code, source and message; nothing else.
struct Diagnostic {
    Range range;
    int severity = 1;
    std::string code;
    std::string source;
    std::string message;
};
void to_json(json& out, const Diagnostic& diagnostic);
void write_json(JsonWriter& writer, const Diagnostic& diagnostic);

// The answer of "textDocument/diagnostic": a full report, with a result id for a client that pulls
// diagnostics; `unchanged` answers {"kind": "unchanged", "resultId"} without the items.
struct FullDocumentDiagnosticReport {
    std::vector<Diagnostic> items;
    std::optional<std::string> result_id;
    bool unchanged = false;
};
void to_json(json& out, const FullDocumentDiagnosticReport& report);
void write_json(JsonWriter& writer, const FullDocumentDiagnosticReport& report);

// One document of the answer of "workspace/diagnostic"; `version` is null for a closed document.
// The result id and the "unchanged" form as in the document report above.
struct WorkspaceFullDocumentDiagnosticReport {
    std::string uri;
    std::optional<std::int32_t> version;
    std::vector<Diagnostic> items;
    std::optional<std::string> result_id;
    bool unchanged = false;
};
void to_json(json& out, const WorkspaceFullDocumentDiagnosticReport& report);
void write_json(JsonWriter& writer, const WorkspaceFullDocumentDiagnosticReport& report);

struct WorkspaceDiagnosticReport {
    std::vector<WorkspaceFullDocumentDiagnosticReport> items;
};
void to_json(json& out, const WorkspaceDiagnosticReport& report);
void write_json(JsonWriter& writer, const WorkspaceDiagnosticReport& report);

// A link with its target URI and tooltip; never `data`.
struct DocumentLink {
    Range range;
    std::string target;
    std::string tooltip;
};
void to_json(json& out, const DocumentLink& link);
void write_json(JsonWriter& writer, const DocumentLink& link);

// The answer of "vesk.indexDocs": the module files visited and those with documentation.
struct DocumentationIndexResult {
    std::size_t indexed = 0;
    std::size_t documented = 0;
};
void to_json(json& out, const DocumentationIndexResult& result);

// A "$/progress" value: "begin", "report" or "end", with the members each kind has.
struct WorkDoneProgress {
    std::string kind;
    std::optional<std::string> title;  // begin only
    std::optional<std::string> message;
    std::optional<int> percentage;  // begin and report
};
void to_json(json& out, const WorkDoneProgress& progress);

// "textDocument/publishDiagnostics"; `version` is left out when there is none.
struct PublishDiagnosticsParams {
    std::string uri;
    std::vector<Diagnostic> diagnostics;
    std::optional<std::int32_t> version;
};
void to_json(json& out, const PublishDiagnosticsParams& params);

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

// ---- Formatting, code lenses, code actions and commands ------------------------------------

// "textDocument/formatting" and "textDocument/rangeFormatting": the options (and the range) are
// read but play no part, since the whole document is always formatted.
struct DocumentFormattingParams {
    TextDocumentIdentifier text_document;
    json options;
};
Result<> decode(const json& params, DocumentFormattingParams& out);

struct DocumentRangeFormattingParams {
    TextDocumentIdentifier text_document;
    Range range;
    json options;
};
Result<> decode(const json& params, DocumentRangeFormattingParams& out);

// The context (the client's diagnostics and the kinds it asks for) is read but not used.
struct CodeActionParams {
    TextDocumentIdentifier text_document;
    Range range;
    json context;
};
Result<> decode(const json& params, CodeActionParams& out);

struct Command {
    std::string title;
    std::string command;
    std::vector<json> arguments;
};
void to_json(json& out, const Command& command);

// Without `data`: lenses are complete when sent.
struct CodeLens {
    Range range;
    Command command;
};
void to_json(json& out, const CodeLens& lens);

// A workspace edit in the `changes` form: the edits of each document by URI.
struct WorkspaceEditChanges {
    std::map<std::string, std::vector<TextEdit>> changes;
};
void to_json(json& out, const WorkspaceEditChanges& edit);

// A workspace edit that creates one file, neither overwriting it nor failing when it exists.
struct CreateFileEdit {
    std::string uri;
};
void to_json(json& out, const CreateFileEdit& edit);

struct CodeAction {
    std::string title;
    std::string kind;
    std::optional<std::vector<Diagnostic>> diagnostics;
    std::variant<std::monostate, WorkspaceEdit, WorkspaceEditChanges, CreateFileEdit> edit;  // none: no `edit`
    bool is_preferred = false;
};
void to_json(json& out, const CodeAction& action);

// The answer of "vesk.replInstructions": how to start the REPL with the runtime that was found
// (or "vesk" when none was).
struct ReplInstructions {
    bool available = false;
    std::string program;
};
void to_json(json& out, const ReplInstructions& instructions);

// ---- Signature help, inlay hints and the call hierarchy -----------------------------------------

struct InlayHintParams {
    TextDocumentIdentifier text_document;
    Range range;
};
Result<> decode(const json& params, InlayHintParams& out);

// A call hierarchy item as it goes to the client and comes back; `tags` and `data` are never
// written and ignored when read. The URI is kept as sent; whether it parses is the converter's
// question.
struct CallHierarchyItem {
    std::string name;
    int kind = 0;
    std::optional<std::string> detail;
    std::string uri;
    Range range;
    Range selection_range;
};
void to_json(json& out, const CallHierarchyItem& item);

struct CallHierarchyCallsParams {
    CallHierarchyItem item;
};
Result<> decode(const json& params, CallHierarchyCallsParams& out);

struct CallHierarchyIncomingCall {
    CallHierarchyItem from;
    std::vector<Range> from_ranges;
};
void to_json(json& out, const CallHierarchyIncomingCall& call);

struct CallHierarchyOutgoingCall {
    CallHierarchyItem to;
    std::vector<Range> from_ranges;
};
void to_json(json& out, const CallHierarchyOutgoingCall& call);

}  // namespace vesk::lsp
