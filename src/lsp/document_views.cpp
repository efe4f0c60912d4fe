// Folding ranges, selection ranges, the document outline and the workspace symbol search.
#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/protocol.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {


Result<> handle_folding_range(Server& server, Request& request) {
    auto document = decode_text_document_params(request.params);
    if (!document) return std::unexpected(undecodable(document.error(), request.method));
    json ranges = json::array();
    for (const auto& range : server.analyzer.folding_ranges(document->uri)) ranges.push_back(to_folding_range(range));
    return answer(server, request, std::move(ranges));
}

Result<> handle_selection_range(Server& server, Request& request) {
    auto params = decode_selection_range_params(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    json ranges = json::array();
    for (const auto& range : server.analyzer.selection_ranges(params->text_document.uri, params->positions)) {
        ranges.push_back(to_selection_range(range));
    }
    return answer(server, request, std::move(ranges));
}

Result<> handle_document_symbol(Server& server, Request& request) {
    auto document = decode_text_document_params(request.params);
    if (!document) return std::unexpected(undecodable(document.error(), request.method));
    json symbols = json::array();
    for (const auto& symbol : server.analyzer.document_symbols(document->uri)) symbols.push_back(to_document_symbol(symbol));
    return answer(server, request, std::move(symbols));
}

Result<> handle_workspace_symbol(Server& server, Request& request) {
    auto params = decode_workspace_symbol_params(request.params);
    if (!params) return std::unexpected(undecodable(params.error(), request.method));
    json symbols = json::array();
    for (const auto& symbol : server.analyzer.workspace_symbols(params->query)) {
        if (auto converted = to_workspace_symbol(symbol)) symbols.push_back(std::move(*converted));
    }
    return answer(server, request, std::move(symbols));
}

}  // namespace vesk::lsp
