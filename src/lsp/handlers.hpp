// Request handlers: each decodes its params, asks the analysis or a tool, and sends exactly one
// response. An error return means the params did not decode or the response could not be sent.
#pragma once

#include <string_view>

#include "lsp/error.hpp"
#include "lsp/message.hpp"

namespace vesk::lsp {

class Server;

using RequestHandler = Result<> (*)(Server&, Request&);

// Sends the successful response of a request.
Result<> answer(Server& server, const Request& request, json result);
// The error that ends the run when a request's or notification's params do not decode.
Error undecodable(const Error& cause, std::string_view method);

Result<> handle_shutdown(Server& server, Request& request);
Result<> handle_document_diagnostic(Server& server, Request& request);

// Navigation, completion and hover.
Result<> handle_hover(Server& server, Request& request);
Result<> handle_completion(Server& server, Request& request);
Result<> handle_completion_resolve(Server& server, Request& request);
Result<> handle_definition(Server& server, Request& request);
Result<> handle_references(Server& server, Request& request);
Result<> handle_document_highlight(Server& server, Request& request);
Result<> handle_prepare_rename(Server& server, Request& request);
Result<> handle_rename(Server& server, Request& request);

// Document views.
Result<> handle_folding_range(Server& server, Request& request);
Result<> handle_selection_range(Server& server, Request& request);
Result<> handle_document_symbol(Server& server, Request& request);
Result<> handle_workspace_symbol(Server& server, Request& request);

// Signatures, hints, hierarchies, tokens, links.
Result<> handle_signature_help(Server& server, Request& request);
Result<> handle_inlay_hint(Server& server, Request& request);
Result<> handle_prepare_call_hierarchy(Server& server, Request& request);
Result<> handle_incoming_calls(Server& server, Request& request);
Result<> handle_outgoing_calls(Server& server, Request& request);
Result<> handle_prepare_type_hierarchy(Server& server, Request& request);
Result<> handle_supertypes(Server& server, Request& request);
Result<> handle_subtypes(Server& server, Request& request);
Result<> handle_semantic_tokens_full(Server& server, Request& request);
Result<> handle_document_link(Server& server, Request& request);

// Tools, actions and commands.
Result<> handle_code_lens(Server& server, Request& request);
Result<> handle_code_action(Server& server, Request& request);
Result<> handle_execute_command(Server& server, Request& request);
Result<> handle_formatting(Server& server, Request& request);
Result<> handle_range_formatting(Server& server, Request& request);
Result<> handle_workspace_diagnostic(Server& server, Request& request);

}  // namespace vesk::lsp
