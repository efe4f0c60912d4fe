// The protocol shapes this server reads and writes, as plain structs with their decoding and
// encoding in one place. Decoding is strict where the protocol marks a member required; optional
// members without a value are left out when encoding, never written as null.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/types.hpp"
#include "lsp/error.hpp"
#include "lsp/text_document.hpp"

namespace vesk::lsp {

using json = nlohmann::json;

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

struct DidChangeTextDocumentParams {
    VersionedTextDocumentIdentifier text_document;
    std::vector<ContentChange> content_changes;
};

struct DidCloseTextDocumentParams {
    TextDocumentIdentifier text_document;
};

struct WorkspaceFolder {
    std::string uri;
    std::string name;
};

struct DidChangeWorkspaceFoldersParams {
    std::vector<WorkspaceFolder> added;
    std::vector<WorkspaceFolder> removed;
};

struct FileEvent {
    std::string uri;
    std::int32_t type = 0;
};

struct DidChangeWatchedFilesParams {
    std::vector<FileEvent> changes;
};

struct CancelParams {
    json id;  // number or string
};

struct InitializeParams {
    std::optional<std::int64_t> process_id;
    std::optional<std::string> root_path;
    std::optional<std::string> root_uri;
    std::optional<std::vector<WorkspaceFolder>> workspace_folders;
    json capabilities;
    json initialization_options;  // null when absent
};

struct TextDocumentPositionParams {
    TextDocumentIdentifier text_document;
    Position position;
};

struct ReferenceParams {
    TextDocumentIdentifier text_document;
    Position position;
    bool include_declaration = false;
};

struct RenameParams {
    TextDocumentIdentifier text_document;
    Position position;
    std::string new_name;
};

struct SelectionRangeParams {
    TextDocumentIdentifier text_document;
    std::vector<Position> positions;
};

struct WorkspaceSymbolParams {
    std::string query;
};

// A completion item sent back for resolving: the members the server looks at, and the item
// itself, which goes back to the client with at most `documentation` added.
struct CompletionItemParams {
    json item;
    std::string label;
    std::optional<std::int32_t> kind;
    bool has_documentation = false;
};

// Decoding: an error names the member that is missing or of the wrong type.
Result<Position> decode_position(const json& value);
Result<Range> decode_range(const json& value);
Result<DidOpenTextDocumentParams> decode_did_open(const json& params);
Result<DidChangeTextDocumentParams> decode_did_change(const json& params);
Result<DidCloseTextDocumentParams> decode_did_close(const json& params);
Result<DidChangeWorkspaceFoldersParams> decode_did_change_workspace_folders(const json& params);
Result<DidChangeWatchedFilesParams> decode_did_change_watched_files(const json& params);
Result<CancelParams> decode_cancel(const json& params);
Result<InitializeParams> decode_initialize(const json& params);
Result<TextDocumentPositionParams> decode_text_document_position(const json& params);
Result<TextDocumentIdentifier> decode_text_document_identifier(const json& value);
// Params that carry only `textDocument` (folding ranges, document symbols).
Result<TextDocumentIdentifier> decode_text_document_params(const json& params);
Result<ReferenceParams> decode_reference_params(const json& params);
Result<RenameParams> decode_rename_params(const json& params);
Result<SelectionRangeParams> decode_selection_range_params(const json& params);
Result<WorkspaceSymbolParams> decode_workspace_symbol_params(const json& params);
Result<CompletionItemParams> decode_completion_item(const json& params);

json encode_position(const Position& position);
json encode_range(const Range& range);
json encode_location(const analysis::Location& location);

// "textDocument/publishDiagnostics" params; "version" is left out when there is none.
json encode_publish_diagnostics(const std::string& uri, const json& diagnostics, std::optional<std::int32_t> version);

}  // namespace vesk::lsp
