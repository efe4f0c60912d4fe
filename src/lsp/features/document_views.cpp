// Folding ranges, selection ranges, the document outline and the workspace symbol search.
#include "lsp/server/conversions.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"

namespace vesk::lsp {

Reply<std::vector<FoldingRange>> folding_range(const Server& server, const TextDocumentParams& params) {
    std::vector<FoldingRange> ranges;
    for (const auto& range : server.analyzer().folding_ranges(params.text_document.uri)) {
        ranges.push_back(to_folding_range(range));
    }
    return ranges;
}

Reply<std::vector<SelectionRange>> selection_range(const Server& server, const SelectionRangeParams& params) {
    std::vector<SelectionRange> ranges;
    for (const auto& range : server.analyzer().selection_ranges(params.text_document.uri, params.positions)) {
        ranges.push_back(to_selection_range(range));
    }
    return ranges;
}

Reply<std::vector<DocumentSymbol>> document_symbol(const Server& server, const TextDocumentParams& params) {
    const auto found = server.analyzer().document_symbols(params.text_document.uri);
    std::vector<DocumentSymbol> symbols;
    symbols.reserve(found.size());
    for (const analysis::Symbol& symbol : found) symbols.push_back(to_document_symbol(symbol));
    return symbols;
}

Reply<WorkspaceSymbolList> workspace_symbol(const Server& server, const WorkspaceSymbolParams& params) {
    WorkspaceSymbolList list{server.analyzer().workspace_symbols(params.query)};
    // Symbols whose URI text does not parse are left out. Symbols of one document come together
    // and share its URI text, so each URI is parsed once per run of symbols, not once per symbol.
    std::optional<std::string_view> checked_uri;
    bool valid = false;
    std::erase_if(list.records, [&](const analysis::Symbol* symbol) {
        if (!checked_uri || symbol->uri != *checked_uri) {
            checked_uri = symbol->uri;
            valid = is_valid_uri(symbol->uri);
        }
        return !valid;
    });
    return list;
}

}  // namespace vesk::lsp
