/*
 * Builds a Document in one pass: it takes a given tree or parses the text under a time budget,
 * runs the collection walk, finds the top-level declarations, merges the syntax diagnostics, then
 * appends the duplicate-declaration diagnostics and those of any further checks. collect_node is
 * the walk's step for one node: it reports missing and error nodes and dispatches through the
 * declaration table. The remaining methods convert between byte offsets, tree-sitter points and
 * line/UTF-16 positions using line_offsets and the column index, and read node text. Line offsets
 * and columns must exist before collection, because every range collected is computed from them.
 */
#include "analysis/syntax/document.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "analysis/syntax/declarations.hpp"
#include "analysis/features/duplicate_declarations.hpp"
#include "analysis/syntax/positions.hpp"
#include "analysis/syntax/tree_walk.hpp"
#include "support/utf8.hpp"

namespace vesk::analysis {

Document Document::parse(std::string uri, std::string text) { return parse(std::move(uri), std::move(text), {}); }

// Both shorter overloads forward here with no further checks and a default ParseStart: no tree, no
// previous document, no budget override.
Document Document::parse(std::string uri, std::string text, const FurtherChecks& further) {
    return parse(std::move(uri), std::move(text), further, {});
}

Document Document::parse(std::string uri, std::string text, const FurtherChecks& further, ParseStart start) {
    Document document;
    document.uri = std::move(uri);
    document.text = std::move(text);
    // Built before anything else, because node_range and position_at read them during collection.
    document.line_offsets = support::line_offsets(document.text);
    document.columns = support::ColumnIndex(document.text, document.line_offsets);
    // A tree passed in is used as is; otherwise the text is parsed within start.budget, or within
    // parse_budget of its size; a start already known to be over budget skips parsing.
    if (start.tree) {
        document.tree = std::move(start.tree);
    } else if (!start.over_budget) {
        BudgetedParse parsed =
            parse_vesk_within(document.text, start.budget.value_or(parse_budget(document.text.size())));
        document.tree = std::move(parsed.tree);
        document.over_budget = parsed.over_budget;
    } else {
        document.over_budget = true;
    }
    // An over-budget document gets the tree of an empty text, so later steps always have a tree to
    // walk.
    if (document.over_budget) {
        document.tree = parse_vesk("");
    }
    // True for over-budget documents as well, even though their empty tree has no error.
    document.syntax_errors = document.over_budget || ts_node_has_error(document.tree.root_node());
    document.collect(start.previous, start.keep_facts);
    if (document.over_budget) {
        // What is known without the tree: the text and its lines, and that it could not be parsed.
        document.diagnostics.push_back(Diagnostic{
            .message = "This document is too hard to analyse in full: parsing it took longer than its budget, so its "
                       "syntax errors, symbols and checks are left out",
            .source = syntax_source,
            .code = too_complex_code,
            .range = Range{},
            .severity = DiagnosticSeverity::Warning,
        });
    }

    // Must follow collect, since it stores indices into the collected symbols.
    document.record_top_level_declarations(document.tree.root_node());

    // Merging happens before the duplicate and further diagnostics are appended, so those are
    // never merged and always follow the syntax ones.
    document.diagnostics = merge_syntax_diagnostics(std::move(document.diagnostics));
    std::vector<Diagnostic> duplicates = duplicate_declaration_diagnostics(document);
    document.diagnostics.insert(document.diagnostics.end(), std::make_move_iterator(duplicates.begin()),
                                std::make_move_iterator(duplicates.end()));
    if (further) {
        std::vector<Diagnostic> found = further(document);
        document.diagnostics.insert(document.diagnostics.end(), std::make_move_iterator(found.begin()),
                                    std::make_move_iterator(found.end()));
        // When no further checks are given, the scopes stay with the document.
        document.local_scopes.reset();  // only the undefined-local check needs them
    }
    return document;
}

void Document::record_top_level_declarations(TSNode root) {
    // Symbols are in pre-order, so each top-level declaration's symbol comes after the previous
    // one's: one pass over both lists.
    // The children are visited with a cursor: asking for the i-th child walks the i before it, so
    // a loop of those is quadratic in a text of many top-level nodes.
    std::size_t next = 0;
    for_each_child(root, [&](TSNode child) {
        // Returning only skips this child; once every symbol is consumed the remaining children
        // are passed over cheaply.
        if (next == symbols.size()) return;
        const auto declaration = top_level_declaration(*this, child);
        if (!declaration) return;
        while (next < symbols.size() && symbols[next].selection_range != declaration->name_range) ++next;
        // A declaration whose name range matches no remaining symbol exhausts the search, and
        // every later child is skipped too. With symbols [class A, parameter, function B], A
        // matches index 0, then the search for B skips the parameter and matches index 2.
        if (next == symbols.size()) return;
        // Advancing past the match keeps two declarations from ever mapping to the same symbol.
        top_level_declarations.push_back(static_cast<std::uint32_t>(next++));
    });
}

bool Document::collect_node(TSNode node, const WalkContext& context) {
    // A missing node is reported as a zero-width error at its start byte, clamped to the text;
    // returning false keeps the walk out of it and collects no symbol for it.
    if (ts_node_is_missing(node)) {
        const std::size_t byte = std::min(start_byte(node), text.size());
        const Position at = position_at(byte);
        diagnostics.push_back(Diagnostic{
            .message = std::string("Missing `") + ts_node_type(node) + "`",
            .source = syntax_source,
            .code = "missing-node",
            .range = Range{at, at},
            .severity = DiagnosticSeverity::Error,
        });
        return false;
    }
    const TSSymbol symbol = ts_node_symbol(node);
    // A subtree of a kind that never declares anything is skipped, unless it holds an error, in
    // which case the walk continues so that error nodes below it are reported.
    if (symbol_holds_no_declarations(symbol) && !ts_node_has_error(node)) {
        return false;  // nothing below it to collect
    }
    const NodeKind kind = node_kind_of_symbol(symbol);
    // An error node is reported over its whole range, yet the walk still enters it, so
    // declarations recovered inside are collected.
    if (kind == NodeKind::Error) {
        diagnostics.push_back(Diagnostic{
            .message = "Could not parse this VeskScript syntax",
            .source = syntax_source,
            .code = "parse-error",
            .range = node_range(node),
            .severity = DiagnosticSeverity::Error,
        });
    }
    const DeclarationRule& rule = declaration_rule(kind);
    if (rule.symbol) {
        collect_named_symbol(*this, node, *rule.symbol, rule.kind_word, context);
    }
    // Collectors are packed at the front of the array, so the first null ends the list; they run
    // even when collect_named_symbol found no readable name.
    for (const NodeCollector collector : rule.collectors) {
        if (collector == nullptr) {
            break;
        }
        collector(*this, node, context);
    }
    return true;
}

std::vector<Diagnostic> merge_syntax_diagnostics(std::vector<Diagnostic> diagnostics) {
    std::vector<Diagnostic> syntax;
    std::vector<Diagnostic> others;
    for (Diagnostic& diagnostic : diagnostics) {
        (diagnostic.source == syntax_source ? syntax : others).push_back(std::move(diagnostic));
    }
    // Stable, so diagnostics with equal ranges keep their walk order.
    std::stable_sort(syntax.begin(), syntax.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.range < b.range; });
    std::vector<Diagnostic> merged;
    merged.reserve(syntax.size() + others.size());
    for (Diagnostic& diagnostic : syntax) {
        if (!merged.empty()) {
            Diagnostic& last = merged.back();
            // Closed intervals: ranges that only touch are merged too.
            const bool intersects = diagnostic.range.start <= last.range.end && last.range.start <= diagnostic.range.end;
            // Ranges 1:0–1:3 and 1:3–1:5 touch, so they become one diagnostic over 1:0–1:5.
            if (intersects) {
                last.range.start = std::min(last.range.start, diagnostic.range.start);
                last.range.end = std::max(last.range.end, diagnostic.range.end);
                // A merged diagnostic always becomes a generic parse error, even when its parts
                // were missing-node reports.
                last.code = "parse-error";
                last.message = "Could not parse this VeskScript syntax";
                continue;
            }
        }
        merged.push_back(std::move(diagnostic));
    }
    // Non-syntax diagnostics keep their original relative order after all the syntax ones.
    merged.insert(merged.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return merged;
}

// ---- positions ----

Range Document::full_range() const { return full_text_range(text); }

// Tree-sitter points give a row and a byte column; the UTF-16 column is measured by the column
// index from the line's start byte to the node's byte.
Range Document::node_range(TSNode node) const {
    const auto convert = [&](TSPoint point, std::size_t byte) {
        std::size_t line_start = 0;
        if (point.row < line_offsets.size()) {
            line_start = line_offsets[point.row];
        } else {
            // For a row past the known lines, the line start is recovered as the byte minus the
            // point's byte column, floored at 0.
            line_start = byte >= point.column ? byte - point.column : 0;
        }
        return Position{point.row, columns.column(text, line_start, byte)};
    };
    return Range{convert(ts_node_start_point(node), start_byte(node)), convert(ts_node_end_point(node), end_byte(node))};
}

Range Document::byte_range(std::size_t start, std::size_t end) const { return Range{position_at(start), position_at(end)}; }

Position Document::position_at(std::size_t byte) const {
    return position_for_byte(text, line_offsets, byte, columns);
}

std::uint32_t Document::utf16_column(std::size_t line_start, std::size_t byte) const {
    return columns.column(text, line_start, byte);
}

std::optional<std::size_t> Document::byte_for_position(std::uint32_t line, std::uint32_t character) const {
    return analysis::byte_for_position(text, line_offsets, line, character);
}

std::optional<ByteSpan> Document::word_span(std::uint32_t line, std::uint32_t character) const {
    const auto byte = byte_for_position(line, character);
    // Empty when the position does not map to a byte of the text.
    return byte ? word_span_at(text, *byte) : std::nullopt;
}

std::optional<std::string> Document::word_at(std::uint32_t line, std::uint32_t character) const {
    const auto span = word_span(line, character);
    if (!span) {
        return std::nullopt;
    }
    return text.substr(span->start, span->end - span->start);
}

std::optional<Range> Document::word_range(std::uint32_t line, std::uint32_t character) const {
    const auto span = word_span(line, character);
    if (!span) {
        return std::nullopt;
    }
    return byte_range(span->start, span->end);
}

std::vector<Range> Document::word_ranges(std::string_view word) const {
    std::vector<Range> ranges;
    for (const ByteSpan& span : whole_word_spans(text, word)) {
        ranges.push_back(byte_range(span.start, span.end));
    }
    return ranges;
}

std::string_view Document::node_text(TSNode node) const {
    // Start is clamped into the text and end between start and the text's end, so a node reaching
    // past the text gives a shorter or empty view rather than an out-of-range substring.
    const std::size_t start = std::min(start_byte(node), text.size());
    const std::size_t end = std::clamp(end_byte(node), start, text.size());
    return std::string_view(text).substr(start, end - start);
}

// Afterwards the tree is empty and syntax_tree reparses on demand; nested vectors (import names,
// signature parameters) are shrunk along with their lists.
void Document::keep_closed() {
    tree = {};
    line_offsets.shrink_to_fit();
    columns.shrink_to_fit();
    diagnostics.shrink_to_fit();
    symbols.shrink_to_fit();
    imports.shrink_to_fit();
    for (Import& record : imports) record.names.shrink_to_fit();
    top_level_declarations.shrink_to_fit();
    signatures.shrink_to_fit();
    for (CallableSignature& signature : signatures) signature.parameters.shrink_to_fit();
    call_sites.shrink_to_fit();
    type_relations.shrink_to_fit();
}

// A reparse uses the same budget formula as parse; an over-budget document, or a reparse that
// yields no tree, gets the empty text's tree, which is what such a document was collected from.
SyntaxTree Document::syntax_tree() const {
    if (tree) return tree;
    if (!over_budget) {
        BudgetedParse parsed = parse_vesk_within(text, parse_budget(text.size()));
        if (parsed.tree) return parsed.tree;
    }
    return parse_vesk("");
}

bool Document::has_wildcard_import() const {
    return std::any_of(imports.begin(), imports.end(), [](const Import& record) { return record.is_wildcard(); });
}

// The returned view points into `text`; rejecting invalid UTF-8 here means every name collected
// through it is valid UTF-8.
std::optional<std::string_view> Document::readable_text(TSNode node) const {
    // A node that error recovery inserted has no text of its own.
    if (ts_node_is_null(node) || ts_node_is_missing(node)) {
        return std::nullopt;
    }
    const std::string_view bytes = node_text(node);
    if (!support::is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace vesk::analysis
