// Request dispatch: one sorted table binding each method name to its handler.
#include <algorithm>
#include <array>

#include "lsp/capabilities.hpp"
#include "lsp/diagnostics.hpp"
#include "lsp/handlers.hpp"
#include "lsp/protocol.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {

namespace {

// One row of the dispatch table: a method name and the handler that answers it.
struct Route {
    std::string_view method;
    RequestHandler handler;
};

// Sorted by method name (checked below).
constexpr std::array routes = {
    Route{"callHierarchy/incomingCalls", handle_incoming_calls},
    Route{"callHierarchy/outgoingCalls", handle_outgoing_calls},
    Route{"completionItem/resolve", handle_completion_resolve},
    Route{"shutdown", handle_shutdown},
    Route{"textDocument/codeAction", handle_code_action},
    Route{"textDocument/codeLens", handle_code_lens},
    Route{"textDocument/completion", handle_completion},
    Route{"textDocument/definition", handle_definition},
    Route{"textDocument/diagnostic", handle_document_diagnostic},
    Route{"textDocument/documentHighlight", handle_document_highlight},
    Route{"textDocument/documentLink", handle_document_link},
    Route{"textDocument/documentSymbol", handle_document_symbol},
    Route{"textDocument/foldingRange", handle_folding_range},
    Route{"textDocument/formatting", handle_formatting},
    Route{"textDocument/hover", handle_hover},
    Route{"textDocument/inlayHint", handle_inlay_hint},
    Route{"textDocument/prepareCallHierarchy", handle_prepare_call_hierarchy},
    Route{"textDocument/prepareRename", handle_prepare_rename},
    Route{"textDocument/prepareTypeHierarchy", handle_prepare_type_hierarchy},
    Route{"textDocument/rangeFormatting", handle_range_formatting},
    Route{"textDocument/references", handle_references},
    Route{"textDocument/rename", handle_rename},
    Route{"textDocument/selectionRange", handle_selection_range},
    Route{"textDocument/semanticTokens/full", handle_semantic_tokens_full},
    Route{"textDocument/signatureHelp", handle_signature_help},
    Route{"typeHierarchy/subtypes", handle_subtypes},
    Route{"typeHierarchy/supertypes", handle_supertypes},
    Route{"workspace/diagnostic", handle_workspace_diagnostic},
    Route{"workspace/executeCommand", handle_execute_command},
    Route{"workspace/symbol", handle_workspace_symbol},
};

// Checked at compile time because handle_request finds routes by binary search. A row added out of
// order fails the build instead of becoming unreachable.
static_assert(std::is_sorted(routes.begin(), routes.end(),
                             [](const Route& a, const Route& b) { return a.method < b.method; }));

// The tool-running commands, refused in an untrusted workspace.
constexpr std::array<std::string_view, 6> tool_commands = {
    "vesk.formatDocument", "vesk.testFile", "vesk.testWorkspace", "vesk.renderDocs", "vesk.verifyPackage", "vesk.indexDocs",
};

}  // namespace

// Wraps the result in a success response for the request's id and sends it; the Result reports
// only a failure to send.
Result<> answer(Server& server, const Request& request, json result) {
    return server.send_response(success_response(request.id, std::move(result)));
}

// Keeps the decoding error as the cause and adds context naming the method.
Error undecodable(const Error& cause, std::string_view method) {
    return cause.context("could not decode the params of `" + std::string(method) + "`");
}

// lower_bound finds the first route whose name is not less than the method. Either the end
// iterator or a differing name means no route, and the client gets a method_not_found reply rather
// than an error of the Result. Example: "textDocument/hoverx" lands past "textDocument/hover" on
// "textDocument/inlayHint", whose name differs.
Result<> Server::handle_request(Request request) {
    auto found = std::lower_bound(routes.begin(), routes.end(), request.method,
                                  [](const Route& route, const std::string& method) { return route.method < method; });
    if (found == routes.end() || found->method != request.method) {
        return send_response(error_response(request.id, error_code::method_not_found,
                                            "unsupported request `" + request.method + "`"));
    }
    return found->handler(*this, request);
}

Result<> handle_shutdown(Server& server, Request& request) { return answer(server, request, nullptr); }

Result<> handle_document_diagnostic(Server& server, Request& request) {
    // When params is not an object or has no textDocument, a null document is handed to the
    // decoder.
    auto document = request.params.is_object() && request.params.contains("textDocument") ? request.params["textDocument"] : json();
    auto params = decode_text_document_identifier(document);
    // A decoding failure is returned as an error of the Result rather than answered to the client.
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    std::vector<analysis::Diagnostic> diagnostics;
    auto open = server.documents.find(params->uri);
    // An open metadata document is checked from its current text. Any other URI, open or not, uses
    // the analyzer's stored diagnostics.
    if (open != server.documents.end() && open->second.kind == DocumentKind::DistributionMetadata) {
        diagnostics = server.metadata_diagnostics(open->second.text.text());
    } else {
        diagnostics = server.analyzer.diagnostics(params->uri);
    }
    json items = json::array();
    for (const auto& diagnostic : diagnostics) items.push_back(to_diagnostic(diagnostic));
    // The reply is a full report, and every item goes through to_diagnostic.
    return answer(server, request, {{"kind", "full"}, {"items", items}});
}

// Features whose analysis comes later answer their empty result shape until then.
Result<> handle_signature_help(Server& server, Request& request) { return answer(server, request, nullptr); }
// Each of these stubs answers with the empty shape of its method. List results get an empty array,
// some methods get null, and semantic tokens and workspace diagnostics get an object with an empty
// list.
Result<> handle_inlay_hint(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_prepare_call_hierarchy(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_incoming_calls(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_outgoing_calls(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_prepare_type_hierarchy(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_supertypes(Server& server, Request& request) { return answer(server, request, nullptr); }
Result<> handle_subtypes(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_semantic_tokens_full(Server& server, Request& request) {
    return answer(server, request, {{"data", json::array()}});
}
Result<> handle_document_link(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_code_lens(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_code_action(Server& server, Request& request) { return answer(server, request, json::array()); }
Result<> handle_workspace_diagnostic(Server& server, Request& request) {
    return answer(server, request, {{"items", json::array()}});
}

Result<> handle_formatting(Server& server, Request& request) {
    // The trust check comes first, so an untrusted workspace gets the trust error even though the
    // trusted answer is an empty edit list.
    if (!server.workspace_trusted) return server.send_untrusted_workspace_error(request.id, "formatting");
    return answer(server, request, json::array());
}

Result<> handle_range_formatting(Server& server, Request& request) {
    if (!server.workspace_trusted) return server.send_untrusted_workspace_error(request.id, "range formatting");
    return answer(server, request, json::array());
}

Result<> handle_execute_command(Server& server, Request& request) {
    // Only the command field is read; any arguments are ignored by this handler.
    const json* command = request.params.is_object() && request.params.contains("command") ? &request.params["command"] : nullptr;
    if (command == nullptr || !command->is_string()) {
        // A missing or non-string command is treated as a decoding failure and returned as an
        // error of the Result, not as a reply.
        return std::unexpected(undecodable(Error("missing field `command`"), request.method));
    }
    const std::string name = command->get<std::string>();
    // Unknown names get an invalid_params reply before the trust check is made.
    if (std::find(command_ids.begin(), command_ids.end(), name) == command_ids.end()) {
        return server.send_response(error_response(request.id, error_code::invalid_params, "unsupported command `" + name + "`"));
    }
    // Tool commands in an untrusted workspace get the trust error; any other known command is
    // answered with null.
    if (!server.workspace_trusted && std::find(tool_commands.begin(), tool_commands.end(), name) != tool_commands.end()) {
        return server.send_untrusted_workspace_error(request.id, name);
    }
    return answer(server, request, nullptr);
}

}  // namespace vesk::lsp
