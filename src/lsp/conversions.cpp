/*
 * Turns analysis records into protocol JSON. Two switch tables map the kind enums to protocol
 * numbers, and the to_* functions copy fields into JSON objects, leaving out optional members that
 * are unset. Ranges and positions all go through encode_range and encode_position, so every
 * converter shares one encoding. to_selection_range recurses along the parent chain, and
 * to_workspace_symbol is the only converter that can return nothing.
 */
#include "lsp/conversions.hpp"

#include "lsp/protocol.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

using analysis::CompletionKind;
using analysis::SymbolKind;

// Several kinds share a number: Keyword and Builtin both give 14, Module and Import 9, Variable
// and Parameter 6. The return after the switch handles a value outside the enumerators, which
// falls back to 14.
int completion_item_kind(CompletionKind kind) {
    switch (kind) {
        case CompletionKind::Keyword: return 14;
        case CompletionKind::Builtin: return 14;
        case CompletionKind::Module: return 9;
        case CompletionKind::Function: return 3;
        case CompletionKind::Method: return 2;
        case CompletionKind::Class: return 7;
        case CompletionKind::Trait: return 8;
        case CompletionKind::Field: return 5;
        case CompletionKind::Variable: return 6;
        case CompletionKind::Parameter: return 6;
        case CompletionKind::Import: return 9;
    }
    return 14;
}

// Module and Import both give 2, and Variable and Parameter both give 13; a value outside the
// enumerators falls back to 13.
int symbol_kind_number(SymbolKind kind) {
    switch (kind) {
        case SymbolKind::Module: return 2;
        case SymbolKind::Function: return 12;
        case SymbolKind::Method: return 6;
        case SymbolKind::Class: return 5;
        case SymbolKind::Trait: return 11;
        case SymbolKind::Field: return 8;
        case SymbolKind::Variable: return 13;
        case SymbolKind::Parameter: return 13;
        case SymbolKind::Import: return 2;
    }
    return 13;
}

json to_completion_item(const analysis::CompletionItem& item) {
    json out = {{"label", item.label}};
    if (item.detail) out["detail"] = *item.detail;
    out["kind"] = completion_item_kind(item.kind);
    return out;
}

json to_folding_range(const analysis::FoldingRange& range) {
    json out = {{"startLine", range.start_line},
                {"startCharacter", range.start_character},
                {"endLine", range.end_line},
                {"endCharacter", range.end_character}};
    // Any other kind string, including an empty one, is dropped, so only these three values ever
    // reach the client.
    if (range.kind == "comment" || range.kind == "imports" || range.kind == "region") out["kind"] = range.kind;
    return out;
}

json to_selection_range(const analysis::SelectionRange& range) {
    json out = {{"range", encode_range(range.range)}};
    // The recursion depth equals the length of the parent chain, and each level becomes one nested
    // parent object.
    if (range.parent) out["parent"] = to_selection_range(*range.parent);
    return out;
}

json to_document_symbol(const analysis::Symbol& symbol) {
    json out = {{"name", symbol.name}};
    if (symbol.detail) out["detail"] = *symbol.detail;
    out["kind"] = symbol_kind_number(symbol.kind);
    out["range"] = encode_range(symbol.range);
    out["selectionRange"] = encode_range(symbol.selection_range);
    return out;
}

std::optional<json> to_workspace_symbol(const analysis::Symbol& symbol) {
    // A symbol whose URI fails is_valid_uri yields nothing rather than an entry with an unusable
    // location.
    if (!is_valid_uri(symbol.uri)) return std::nullopt;
    json out = {{"name", symbol.name}, {"kind", symbol_kind_number(symbol.kind)}};
    // The symbol's detail becomes containerName here, while to_document_symbol sends it as detail.
    if (symbol.detail) out["containerName"] = *symbol.detail;
    // The location takes the selection range, not the full range of the symbol.
    out["location"] = {{"uri", symbol.uri}, {"range", encode_range(symbol.selection_range)}};
    return out;
}

json to_document_highlight(const analysis::Range& range) { return {{"range", encode_range(range)}, {"kind", 2}}; }

json to_signature_help(std::string_view label, std::span<const std::string> parameter_labels,
                       std::uint32_t active_parameter) {
    json parameters = json::array();
    for (const std::string& parameter : parameter_labels) parameters.push_back({{"label", parameter}});
    json signature = {{"label", label}, {"parameters", std::move(parameters)}, {"activeParameter", active_parameter}};
    // activeParameter is set both on the signature and at the top level. activeSignature is 0
    // because exactly one signature is sent.
    return {{"signatures", json::array({std::move(signature)})}, {"activeSignature", 0}, {"activeParameter", active_parameter}};
}

json to_inlay_hint(std::string_view label, const analysis::Position& position) {
    return {{"position", encode_position(position)}, {"label", label}, {"kind", 2}, {"paddingRight", true}};
}

json markdown(std::string_view value) { return {{"kind", "markdown"}, {"value", value}}; }

}  // namespace vesk::lsp
