// Analysis records as protocol results: field moves and kind tables. Nothing here writes JSON;
// the protocol structs encode themselves. Every URI text is parsed before it reaches the client,
// and what does not parse is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "analysis/syntax/call_sites.hpp"
#include "analysis/feature_records.hpp"
#include "analysis/features/folding.hpp"
#include "analysis/project/package_diagnostic.hpp"
#include "analysis/features/semantic_tokens.hpp"
#include "analysis/syntax/type_relations.hpp"
#include "analysis/types.hpp"
#include "lsp/wire/protocol.hpp"
#include "toolchain/parser_diagnostic.hpp"

namespace vesk::lsp {

// Protocol CompletionItemKind and SymbolKind numbers.
int completion_item_kind(analysis::CompletionKind kind);
int symbol_kind_number(analysis::SymbolKind kind);

inline constexpr int module_completion_item_kind = 9;

// The item of an entry: label, detail and kind, and for a module, when a module path holding a "/"
// was typed before the cursor, the text edit that replaces that path with the label (and the label
// to filter by); the documentation (markdown) when not null.
CompletionItem to_completion_item(const analysis::CompletionEntry& entry, const std::optional<analysis::Range>& module_path,
                                  const std::string* documentation);
// The answer of "textDocument/completion": the entries, each converted as it is written, with the
// documentation of some of them (by index into the entries, ascending).
struct CompletionItems {
    analysis::CompletionEntries found;
    std::vector<std::pair<std::size_t, const std::string*>> documentation;
};
void to_json(json& out, const CompletionItems& items);
void write_json(JsonWriter& writer, const CompletionItems& items);
// Both character members always present; `kind` only for the kinds the protocol names.
FoldingRange to_folding_range(const analysis::FoldingRange& range);
// The parent chain converted the same way; no parent at the top.
SelectionRange to_selection_range(const analysis::SelectionRange& range);
// The outline entry of a symbol, without children; it borrows the symbol's texts.
DocumentSymbol to_document_symbol(const analysis::Symbol& symbol);
// The same for the symbol search; whether the URI parses is the caller's question.
WorkspaceSymbol to_workspace_symbol(const analysis::Symbol& symbol);
// The answer of "workspace/symbol": the matching symbols of the store, converted as written.
using WorkspaceSymbolList = ConvertedList<analysis::Symbol, &to_workspace_symbol>;
// Absent when the URI text does not parse.
std::optional<Location> to_location(analysis::Location location);
// The edits grouped into one text document edit per URI, in URI text order (edits keep their
// order within a document). Absent when no edit survives.
std::optional<WorkspaceEdit> workspace_edit(std::vector<analysis::WorkspaceTextEdit> edits);
Diagnostic to_diagnostic(const analysis::Diagnostic& diagnostic);

// The legend index of a token of that kind.
std::uint32_t semantic_token_type(analysis::SymbolKind kind);
Diagnostic to_diagnostic(analysis::PackageDiagnostic diagnostic);

// A runtime parser report as an analysis diagnostic (one-based line and column become a
// one-character range at the zero-based position).
analysis::Diagnostic parser_diagnostic_to_diagnostic(const toolchain::ParserDiagnostic& diagnostic);

// Call and type hierarchy items both ways. To the client: absent when the URI text does not
// parse. Back: only functions, methods, classes and traits (protocol kinds 12, 6, 5, 11) with a
// URI that parses; anything else is no item.
std::optional<HierarchyItem> to_hierarchy_item(analysis::HierarchyItem item);
std::optional<analysis::HierarchyItem> from_hierarchy_item(HierarchyItem item);

}  // namespace vesk::lsp
