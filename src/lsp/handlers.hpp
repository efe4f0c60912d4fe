// The request handlers, one group per feature file. Each takes the decoded params and answers a
// typed result (or the error response the client gets); decoding, the undecodable-params rule and
// encoding happen once, in the binding table. Read-only requests take the server as const; long
// requests also take their request id, to find their own cancellation.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/semantic_tokens.hpp"
#include "lsp/message.hpp"
#include "lsp/protocol.hpp"

namespace vesk::lsp {

class Server;

// The refusal of a tool-running feature or command in an untrusted workspace.
std::unexpected<ResponseError> untrusted_workspace_error(std::string_view name);

// lifecycle.cpp
Reply<std::nullptr_t> shutdown(const Server& server, const NoParams& params);

// completion_hover.cpp
Reply<std::optional<Hover>> hover(const Server& server, const TextDocumentPositionParams& params);
Reply<std::vector<CompletionItem>> completion(const Server& server, const TextDocumentPositionParams& params);
Reply<json> completion_resolve(const Server& server, const CompletionItemParams& params);

// navigation.cpp
Reply<std::optional<Location>> definition(const Server& server, const TextDocumentPositionParams& params);
Reply<std::vector<Location>> references(const Server& server, const ReferenceParams& params);
Reply<std::vector<DocumentHighlight>> document_highlight(const Server& server, const TextDocumentPositionParams& params);
Reply<std::optional<Range>> prepare_rename(const Server& server, const TextDocumentPositionParams& params);
Reply<std::optional<WorkspaceEdit>> rename(const Server& server, const RenameParams& params);

// document_views.cpp
Reply<std::vector<FoldingRange>> folding_range(const Server& server, const TextDocumentParams& params);
Reply<std::vector<SelectionRange>> selection_range(const Server& server, const SelectionRangeParams& params);
Reply<std::vector<DocumentSymbol>> document_symbol(const Server& server, const TextDocumentParams& params);
Reply<std::vector<WorkspaceSymbol>> workspace_symbol(const Server& server, const WorkspaceSymbolParams& params);

// diagnostics.cpp
Reply<FullDocumentDiagnosticReport> document_diagnostic(const Server& server, const TextDocumentParams& params);

// workspace_diagnostics.cpp: a long request, checking for its own cancellation; the outer error
// ends the run (a message that could not be sent or a cancellation that did not decode).
Result<Reply<WorkspaceDiagnosticReport>> workspace_diagnostic(Server& server, const RequestId& id,
                                                              const WorkspaceDiagnosticParams& params);

// The features below answer their empty result until their analysis exists; their params are
// read once they use them.

// signatures.cpp
Reply<std::optional<SignatureHelp>> signature_help(const Server& server, const NoParams& params);
Reply<std::vector<InlayHint>> inlay_hint(const Server& server, const NoParams& params);

// call_hierarchy.cpp
Reply<std::vector<json>> prepare_call_hierarchy(const Server& server, const NoParams& params);
Reply<std::vector<json>> incoming_calls(const Server& server, const NoParams& params);
Reply<std::vector<json>> outgoing_calls(const Server& server, const NoParams& params);

// type_hierarchy.cpp: items the client sends back with another kind answer null.
Reply<std::vector<TypeHierarchyItem>> prepare_type_hierarchy(const Server& server, const TextDocumentPositionParams& params);
Reply<std::optional<std::vector<TypeHierarchyItem>>> supertypes(const Server& server, const TypeHierarchyItemParams& params);
Reply<std::optional<std::vector<TypeHierarchyItem>>> subtypes(const Server& server, const TypeHierarchyItemParams& params);

// semantic_tokens.cpp
// Sorted by (start line, start character, end character) and delta-encoded; tokens spanning
// lines or empty are left out.
SemanticTokens encode_semantic_tokens(std::vector<analysis::SemanticToken> tokens);
Reply<SemanticTokens> semantic_tokens_full(const Server& server, const TextDocumentParams& params);

// document_links.cpp
Reply<std::vector<json>> document_link(const Server& server, const NoParams& params);

// commands.cpp
// The path a command names by its first argument: a "file:" URI converted (nothing when it does
// not convert), any other string taken as it is; nothing when the first argument is no string.
std::optional<std::filesystem::path> command_path_arg(const json& arguments);
Reply<std::vector<json>> code_lens(const Server& server, const NoParams& params);
Reply<std::vector<json>> code_action(const Server& server, const NoParams& params);
Reply<json> execute_command(const Server& server, const ExecuteCommandParams& params);

// formatting.cpp
Reply<std::vector<TextEdit>> formatting(const Server& server, const NoParams& params);
Reply<std::vector<TextEdit>> range_formatting(const Server& server, const NoParams& params);

}  // namespace vesk::lsp
