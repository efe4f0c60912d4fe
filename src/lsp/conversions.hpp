// Analysis records as protocol results: field copies and kind tables.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "analysis/feature_records.hpp"
#include "analysis/folding.hpp"
#include "analysis/types.hpp"

namespace vesk::lsp {

using json = nlohmann::json;

// Protocol CompletionItemKind and SymbolKind numbers.
int completion_item_kind(analysis::CompletionKind kind);
int symbol_kind_number(analysis::SymbolKind kind);

inline constexpr int module_completion_item_kind = 9;

// {label, detail, kind}; nothing else.
json to_completion_item(const analysis::CompletionItem& item);
// Both character members always present; `kind` only for the kinds the protocol names.
json to_folding_range(const analysis::FoldingRange& range);
// {range, parent}, the parent chain converted the same way; `parent` left out at the top.
json to_selection_range(const analysis::SelectionRange& range);
// The outline entry of a symbol, without children.
json to_document_symbol(const analysis::Symbol& symbol);
// Absent when the symbol's URI text does not parse.
std::optional<json> to_workspace_symbol(const analysis::Symbol& symbol);
// A read highlight of the range.
json to_document_highlight(const analysis::Range& range);
// One signature with plain parameter labels; the active signature is always the first.
json to_signature_help(std::string_view label, std::span<const std::string> parameter_labels,
                       std::uint32_t active_parameter);
// A parameter-name hint, padded on the right.
json to_inlay_hint(std::string_view label, const analysis::Position& position);
// {kind: "markdown", value}.
json markdown(std::string_view value);

}  // namespace vesk::lsp
