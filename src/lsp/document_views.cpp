// Folding ranges, selection ranges, the document outline and the workspace symbol search.
#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {

// Each folding range the analyzer reports for the document is converted one for one, so the reply
// keeps the analyzer's order and count.
Reply<std::vector<FoldingRange>> folding_range(const Server& server, const TextDocumentParams& params) {
    std::vector<FoldingRange> ranges;
    for (const auto& range : server.analyzer().folding_ranges(params.text_document.uri)) {
        ranges.push_back(to_folding_range(range));
    }
    return ranges;
}

// The analyzer receives every requested position at once; its results are converted in the order
// it returns them.
Reply<std::vector<SelectionRange>> selection_range(const Server& server, const SelectionRangeParams& params) {
    std::vector<SelectionRange> ranges;
    for (const auto& range : server.analyzer().selection_ranges(params.text_document.uri, params.positions)) {
        ranges.push_back(to_selection_range(range));
    }
    return ranges;
}

// Each symbol is moved into its conversion, since the analyzer's list is a temporary that only
// this loop uses.
Reply<std::vector<DocumentSymbol>> document_symbol(const Server& server, const TextDocumentParams& params) {
    std::vector<DocumentSymbol> symbols;
    for (auto& symbol : server.analyzer().document_symbols(params.text_document.uri)) {
        symbols.push_back(to_document_symbol(std::move(symbol)));
    }
    return symbols;
}

// Symbols that to_workspace_symbol cannot convert come back empty and are dropped, so the reply
// may hold fewer symbols than the search found.
Reply<std::vector<WorkspaceSymbol>> workspace_symbol(const Server& server, const WorkspaceSymbolParams& params) {
    std::vector<WorkspaceSymbol> symbols;
    for (auto& symbol : server.analyzer().workspace_symbols(params.query)) {
        if (auto converted = to_workspace_symbol(std::move(symbol))) symbols.push_back(std::move(*converted));
    }
    return symbols;
}

}  // namespace vesk::lsp
