// Request dispatch: one sorted table binding each method name to its handler.
#include <algorithm>
#include <array>

#include "lsp/diagnostics.hpp"
#include "lsp/protocol.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {

namespace {

using Handler = Result<> (*)(Server&, Request&);

Result<> shutdown(Server& server, Request& request) { return server.send_response(success_response(request.id, nullptr)); }

Result<> document_diagnostic(Server& server, Request& request) {
    auto params = decode_text_document_identifier(request.params.is_object() && request.params.contains("textDocument")
                                                      ? request.params["textDocument"]
                                                      : json());
    if (!params) return std::unexpected(params.error().context("could not decode the params of `textDocument/diagnostic`"));
    std::vector<analysis::Diagnostic> diagnostics;
    auto open = server.documents.find(params->uri);
    if (open != server.documents.end() && open->second.kind == DocumentKind::DistributionMetadata) {
        diagnostics = server.metadata_diagnostics(open->second.text.text());
    } else {
        diagnostics = server.analyzer.diagnostics(params->uri);
    }
    json items = json::array();
    for (const auto& diagnostic : diagnostics) items.push_back(to_diagnostic(diagnostic));
    return server.send_response(success_response(request.id, {{"kind", "full"}, {"items", items}}));
}

struct Route {
    std::string_view method;
    Handler handler;
};

// Sorted by method name.
constexpr std::array routes = {
    Route{"shutdown", shutdown},
    Route{"textDocument/diagnostic", document_diagnostic},
};

static_assert(std::is_sorted(routes.begin(), routes.end(),
                             [](const Route& a, const Route& b) { return a.method < b.method; }));

}  // namespace

Result<> Server::handle_request(Request request) {
    auto found = std::lower_bound(routes.begin(), routes.end(), request.method,
                                  [](const Route& route, const std::string& method) { return route.method < method; });
    if (found == routes.end() || found->method != request.method) {
        return send_response(error_response(request.id, error_code::method_not_found,
                                            "unsupported request `" + request.method + "`"));
    }
    return found->handler(*this, request);
}

}  // namespace vesk::lsp
