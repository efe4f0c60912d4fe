/*
 * Converts the analyzer's results (completions, symbols, locations, edits, diagnostics, hierarchy
 * items, semantic token kinds) into the protocol's wire types, and turns hierarchy items sent back
 * by the client into analyzer items. Kinds and severities become the protocol's integer codes
 * through switches; each fallback after a switch is reached only for a value outside the
 * enumerators. Items whose URI fails `is_valid_uri` are dropped instead of sent. Completion lists
 * are written either as a JSON tree or straight into a `JsonWriter`, and both paths build each
 * item through `to_completion_item`.
 */
#include "lsp/server/conversions.hpp"

#include <limits>
#include <map>

#include "lsp/wire/uri.hpp"

namespace vesk::lsp {

using analysis::CompletionKind;
using analysis::SymbolKind;

// Several analyzer kinds share one protocol number (Keyword and Builtin, Module and Import,
// Variable and Parameter), so the client cannot tell them apart.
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

// Class, Method, Trait and Function map to 5, 6, 11 and 12, which are the only numbers
// `from_hierarchy_item` accepts back; changing one here breaks that round trip.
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

CompletionItem to_completion_item(const analysis::CompletionEntry& entry, const std::optional<analysis::Range>& module_path,
                                  const std::string* documentation) {
    CompletionItem out{entry.label, entry.detail, completion_item_kind(entry.kind), std::nullopt, std::nullopt, std::nullopt};
    // Only a module entry with a known path range gets an edit: the whole range is replaced by the
    // label, and the filter text is set to the label so the client matches it against that range.
    if (entry.kind == CompletionKind::Module && module_path) {
        out.text_edit = TextEdit{*module_path, std::string(entry.label)};
        out.filter_text = entry.label;
    }
    if (documentation != nullptr) out.documentation = MarkupContent{*documentation};
    return out;
}

namespace {

// Calls `visit` with the item of every entry, in order.
template <typename Visit>
void for_each_completion_item(const CompletionItems& items, Visit&& visit) {
    // `documentation` is walked as a cursor beside the entries and advances only on an exact index
    // match. Its indices must therefore ascend and appear at most once, or every later
    // documentation pointer is skipped.
    auto documented = items.documentation.begin();
    const auto& entries = items.found.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string* documentation = nullptr;
        if (documented != items.documentation.end() && documented->first == i) documentation = (documented++)->second;
        visit(to_completion_item(entries[i], items.found.module_path, documentation));
    }
}

}  // namespace

void to_json(json& out, const CompletionItems& items) {
    out = json::array();
    for_each_completion_item(items, [&](const CompletionItem& item) { out.push_back(item); });
}

void write_json(JsonWriter& writer, const CompletionItems& items) {
    // About what a module item takes, so that the text grows once.
    writer.reserve(items.found.entries.size() * 192);
    writer.begin_array();
    for_each_completion_item(items, [&](const CompletionItem& item) { write_json(writer, item); });
    writer.end_array();
}

FoldingRange to_folding_range(const analysis::FoldingRange& range) {
    FoldingRange out{range.start_line, range.start_character, range.end_line, range.end_character, std::nullopt};
    // Any other kind string leaves `kind` unset rather than being passed through.
    if (range.kind == "comment" || range.kind == "imports" || range.kind == "region") out.kind = std::string(range.kind);
    return out;
}

SelectionRange to_selection_range(const analysis::SelectionRange& range) {
    SelectionRange out{range.range, nullptr};
    // Iterative, so that a deep chain cannot exhaust the stack.
    SelectionRange* last = &out;
    // Only the ranges are copied, giving a new chain as deep as the analyzer's parent chain.
    // `last` always points at the innermost node built so far.
    for (const analysis::SelectionRange* parent = range.parent.get(); parent != nullptr; parent = parent->parent.get()) {
        last->parent = std::make_unique<SelectionRange>(SelectionRange{parent->range, nullptr});
        last = last->parent.get();
    }
    return out;
}

namespace {

// The view borrows the caller's string, so the resulting symbol must not outlive the analyzer
// symbol it came from.
std::optional<std::string_view> borrowed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

}  // namespace

DocumentSymbol to_document_symbol(const analysis::Symbol& symbol) {
    return {symbol.name, borrowed(symbol.detail), symbol_kind_number(symbol.kind), symbol.range, symbol.selection_range};
}

WorkspaceSymbol to_workspace_symbol(const analysis::Symbol& symbol) {
    return {symbol.name, symbol_kind_number(symbol.kind), borrowed(symbol.detail), symbol.uri, symbol.selection_range};
}

std::optional<Location> to_location(analysis::Location location) {
    if (!is_valid_uri(location.uri)) return std::nullopt;
    return Location{std::move(location.uri), location.range};
}

std::optional<WorkspaceEdit> workspace_edit(std::vector<analysis::WorkspaceTextEdit> edits) {
    // Keys are views into `edit.uri`, which stays alive and in place because only `new_text` is
    // moved out. Grouping in a map sorts the document changes by URI, while edits for one URI keep
    // their input order.
    std::map<std::string_view, std::vector<TextEdit>> groups;
    for (auto& edit : edits) {
        if (!is_valid_uri(edit.uri)) continue;
        groups[edit.uri].push_back({edit.range, std::move(edit.new_text)});
    }
    // When there are no edits, or every URI is invalid, there is nothing to apply, and the caller
    // gets no edit instead of an empty one.
    if (groups.empty()) return std::nullopt;
    WorkspaceEdit out;
    out.document_changes.reserve(groups.size());
    for (auto& [uri, group] : groups) out.document_changes.push_back({std::string(uri), std::move(group)});
    return out;
}

namespace {

int severity_number(analysis::DiagnosticSeverity severity) {
    switch (severity) {
        case analysis::DiagnosticSeverity::Error: return 1;
        case analysis::DiagnosticSeverity::Warning: return 2;
        case analysis::DiagnosticSeverity::Hint: return 4;
    }
    return 1;
}

}  // namespace

Diagnostic to_diagnostic(const analysis::Diagnostic& diagnostic) {
    return {diagnostic.range, severity_number(diagnostic.severity), std::string(diagnostic.code),
            std::string(diagnostic.source), diagnostic.message};
}

// Takes its argument by value so the strings can be moved instead of copied, unlike the overload
// above, which only borrows.
Diagnostic to_diagnostic(analysis::PackageDiagnostic diagnostic) {
    return {diagnostic.range, severity_number(diagnostic.severity), std::move(diagnostic.code),
            std::move(diagnostic.source), std::move(diagnostic.message)};
}

analysis::Diagnostic parser_diagnostic_to_diagnostic(const toolchain::ParserDiagnostic& diagnostic) {
    // Any kind not listed below keeps the generic code.
    std::string_view code = "parser-diagnostic";
    if (diagnostic.kind == "lex error") code = "lex-error";
    else if (diagnostic.kind == "parse error") code = "parse-error";
    else if (diagnostic.kind == "semantic error") code = "semantic-error";
    else if (diagnostic.kind == "semantic warning") code = "semantic-warning";
    else if (diagnostic.kind == "incomplete parse error") code = "incomplete-parse-error";

    // Zero-based, clamped at 0, then kept in the low 32 bits.
    auto zero_based = [](std::uint64_t one_based) { return static_cast<std::uint32_t>(one_based == 0 ? 0 : one_based - 1); };
    analysis::Position start{zero_based(diagnostic.line), zero_based(diagnostic.column)};
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    // The range covers one character after the start; at the largest column it becomes empty
    // instead of wrapping to 0.
    analysis::Position end{start.line, start.character == max ? max : start.character + 1};
    return analysis::Diagnostic{diagnostic.message, "vesk-parser", code, {start, end},
                                diagnostic.is_warning ? analysis::DiagnosticSeverity::Warning
                                                      : analysis::DiagnosticSeverity::Error};
}

std::optional<HierarchyItem> to_hierarchy_item(analysis::HierarchyItem item) {
    if (!is_valid_uri(item.uri)) return std::nullopt;
    return HierarchyItem{std::move(item.name), symbol_kind_number(item.kind), std::move(item.detail),
                         std::move(item.uri), item.range, item.selection_range};
}

std::optional<analysis::HierarchyItem> from_hierarchy_item(HierarchyItem item) {
    std::optional<SymbolKind> kind;
    // Items of any other kind, such as a module or field, are refused, because the hierarchy
    // requests work only on these four kinds.
    switch (item.kind) {
        case 5: kind = SymbolKind::Class; break;
        case 6: kind = SymbolKind::Method; break;
        case 11: kind = SymbolKind::Trait; break;
        case 12: kind = SymbolKind::Function; break;
        default: break;
    }
    if (!kind || !is_valid_uri(item.uri)) return std::nullopt;
    return analysis::HierarchyItem{.name = std::move(item.name),
                                   .uri = std::move(item.uri),
                                   .detail = std::move(item.detail),
                                   .range = item.range,
                                   .selection_range = item.selection_range,
                                   .kind = *kind};
}

// The result is a position in the `tokenTypes` legend that `semantic_tokens_legend` builds from
// `semantic_token_types`, so the two lists must stay in the same order. Module and Import share
// position 0.
std::uint32_t semantic_token_type(SymbolKind kind) {
    switch (kind) {
        case SymbolKind::Module: return 0;
        case SymbolKind::Function: return 3;
        case SymbolKind::Method: return 4;
        case SymbolKind::Class: return 1;
        case SymbolKind::Trait: return 2;
        case SymbolKind::Field: return 5;
        case SymbolKind::Variable: return 6;
        case SymbolKind::Parameter: return 7;
        case SymbolKind::Import: return 0;
    }
    return 6;
}

}  // namespace vesk::lsp
