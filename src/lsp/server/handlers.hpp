// The request handlers and the "vesk.*" commands, one group per feature file. Each takes the
// decoded params (a command its arguments) and answers a typed result (or the error response the
// client gets); decoding, the undecodable-params rule and encoding happen once, in the binding
// table. Read-only requests take the server as const; long requests also take their request id,
// to find their own cancellation. Sending never fails a handler (see `Server::send_response`).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/features/semantic_tokens.hpp"
#include "lsp/server/conversions.hpp"
#include "lsp/wire/message.hpp"
#include "lsp/wire/protocol.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

class Server;

// The refusal of a tool-running feature or command in an untrusted workspace.
std::unexpected<ResponseError> untrusted_workspace_error(std::string_view name);

// lifecycle.cpp
Reply<std::nullptr_t> shutdown(const Server& server, const NoParams& params);

// completion_hover.cpp: hover and resolve render documentation into the server's cache.
Reply<std::optional<Hover>> hover(Server& server, const TextDocumentPositionParams& params);
Reply<CompletionItems> completion(const Server& server, const TextDocumentPositionParams& params);
Reply<json> completion_resolve(Server& server, const CompletionItemParams& params);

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
Reply<WorkspaceSymbolList> workspace_symbol(const Server& server, const WorkspaceSymbolParams& params);

// diagnostics.cpp: result ids name a report's content, so equal lists have equal ids.
Reply<FullDocumentDiagnosticReport> document_diagnostic(const Server& server, const DocumentDiagnosticParams& params);
std::string diagnostics_result_id(const std::vector<Diagnostic>& items);
// For a client that pulls: the report's result id, and "unchanged" (without the items) when it is
// `previous`, the id the client holds.
template <typename Report>
void identify_report(Report& report, const std::string* previous) {
    report.result_id = diagnostics_result_id(report.items);
    if (previous != nullptr && *previous == *report.result_id) {
        report.unchanged = true;
        report.items.clear();
    }
}

// workspace_diagnostics.cpp: a long request, with progress, checking for its own cancellation.
Reply<WorkspaceDiagnosticReport> workspace_diagnostic(Server& server, const RequestId& id,
                                                      const WorkspaceDiagnosticParams& params);

// documentation.cpp: "vesk.indexDocs", a long command like the one above: renders every module
// of the workspace into the documentation cache, with progress for the token, and answers
// {"indexed", "documented"}.
Reply<DocumentationIndexResult> vesk_index_docs(Server& server, const RequestId& id, const ExecuteCommandParams& params);

// signature_help.cpp
Reply<std::optional<SignatureHelp>> signature_help(const Server& server, const TextDocumentPositionParams& params);
Reply<std::vector<InlayHint>> inlay_hint(const Server& server, const InlayHintParams& params);

// call_hierarchy.cpp and type_hierarchy.cpp: an item sent back that does not convert (another
// kind, or a URI that does not parse) answers null.
Reply<std::vector<HierarchyItem>> prepare_call_hierarchy(const Server& server, const TextDocumentPositionParams& params);
Reply<std::optional<std::vector<CallHierarchyIncomingCall>>> incoming_calls(const Server& server,
                                                                            const HierarchyItemParams& params);
Reply<std::optional<std::vector<CallHierarchyOutgoingCall>>> outgoing_calls(const Server& server,
                                                                            const HierarchyItemParams& params);
Reply<std::vector<HierarchyItem>> prepare_type_hierarchy(const Server& server, const TextDocumentPositionParams& params);
Reply<std::optional<std::vector<HierarchyItem>>> supertypes(const Server& server, const HierarchyItemParams& params);
Reply<std::optional<std::vector<HierarchyItem>>> subtypes(const Server& server, const HierarchyItemParams& params);

// semantic_tokens.cpp
// Sorted by (start line, start character, end character) and delta-encoded; tokens spanning
// lines or empty are left out.
SemanticTokens encode_semantic_tokens(std::vector<analysis::SemanticToken> tokens);
Reply<SemanticTokens> semantic_tokens_full(const Server& server, const TextDocumentParams& params);

// document_links.cpp
Reply<std::vector<DocumentLink>> document_link(const Server& server, const TextDocumentParams& params);

// commands.cpp: the "vesk.*" commands, bound in the binding table (which refuses the tool-running
// ones in an untrusted workspace before they run).
// The path a command names by its first argument: a "file:" URI converted (nothing when it does
// not convert), any other string taken as it is; nothing when the first argument is no string.
std::optional<std::filesystem::path> command_path_arg(const json& arguments);
// The same, except that a path naming a "vesk-distribution.json" file (with a parent) gives the
// directory that holds it.
std::optional<std::filesystem::path> distribution_command_path_arg(const json& arguments);
// A tool run's answer: the tool result after a log line with the command line and status, or
// -32603 with the toolchain error's text.
Reply<toolchain::ToolOutput> respond_tool_output(Server& server,
                                                 std::expected<toolchain::ToolOutput, toolchain::ToolchainError> outcome);
Reply<std::vector<std::string>> vesk_doctor(Server& server, const json& arguments);
Reply<WorkspaceEditChanges> vesk_format_document(Server& server, const json& arguments);
Reply<toolchain::ToolOutput> vesk_test_file(Server& server, const json& arguments);
Reply<toolchain::ToolOutput> vesk_test_workspace(Server& server, const json& arguments);
Reply<toolchain::ToolOutput> vesk_render_docs(Server& server, const json& arguments);
Reply<toolchain::ToolOutput> vesk_verify_package(Server& server, const json& arguments);
Reply<analysis::PackageReport> vesk_package_report(Server& server, const json& arguments);
Reply<analysis::DependencyGraph> vesk_dependency_graph(Server& server, const json& arguments);
Reply<ReplInstructions> vesk_repl_instructions(Server& server, const json& arguments);

// code_actions.cpp
// One lens at the very start of a file, running `command` with the document's URI.
CodeLens command_lens(std::string title, std::string command, const std::string& uri);
// Lenses at the top of test files and distribution metadata files, decided by the URI alone.
Reply<std::vector<CodeLens>> code_lens(const Server& server, const TextDocumentParams& params);
// The import fixes the range selects, then (trusted, formatter working, "source" actions asked
// for) the formatting action, from the formatter outcome remembered for the document's text.
Reply<std::vector<CodeAction>> code_action(Server& server, const CodeActionParams& params);

// formatting.cpp
// Both format the whole document; null for a document the analysis does not hold.
Reply<std::optional<std::vector<TextEdit>>> formatting(const Server& server, const DocumentFormattingParams& params);
Reply<std::optional<std::vector<TextEdit>>> range_formatting(const Server& server,
                                                             const DocumentRangeFormattingParams& params);

// formatting.cpp: the one edit that replaces the whole analysis copy of a document (open, else
// indexed) with the formatter's output; absent when the analysis holds no such document.
std::optional<std::expected<TextEdit, toolchain::ToolchainError>> formatted_document_edit(const Server& server,
                                                                                         std::string_view uri);

}  // namespace vesk::lsp
