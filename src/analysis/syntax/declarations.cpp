/*
 * Builds, at compile time, the table the collection walk looks up for each node kind: the symbol a
 * declaring node yields and the extra collectors (signatures, type relations, imports) to run on
 * it. collect_named_symbol turns one declaring node into a Symbol, and for variables and
 * parameters works out the range they are visible in from the walk's ancestors.
 * top_level_declaration labels the class, trait, function and variable nodes directly under the
 * root. The two small wrappers adapt collectors that ignore the walk context to the NodeCollector
 * signature.
 */
#include "analysis/syntax/declarations.hpp"

#include <cstddef>

namespace vesk::analysis {
namespace {

void collect_import_statement(Document& document, TSNode node, const WalkContext& /*context*/) {
    collect_import(document, node);
}

void collect_type_relations_of(Document& document, TSNode node, const WalkContext&) {
    document.collect_type_relations(node);
}

using Rules = std::array<DeclarationRule, static_cast<std::size_t>(NodeKind::Count_)>;

// Any kind not set here keeps a value-initialised rule: no symbol, an empty kind word and only
// null collectors. Collectors run in the listed order, so a class gets its constructor signature
// before its type relations.
constexpr Rules make_rules() {
    Rules rules{};
    const auto set = [&rules](NodeKind kind, DeclarationRule rule) { rules[static_cast<std::size_t>(kind)] = rule; };
    set(NodeKind::Parameter, {SymbolKind::Parameter, "parameter", {}});
    set(NodeKind::LambdaParameter, {SymbolKind::Parameter, "parameter", {}});
    set(NodeKind::VariableDeclaration, {SymbolKind::Variable, "variable", {}});
    set(NodeKind::LetExpression, {SymbolKind::Variable, "variable", {}});
    set(NodeKind::ForStatement, {SymbolKind::Variable, "variable", {}});
    set(NodeKind::CatchClause, {SymbolKind::Variable, "variable", {}});
    set(NodeKind::FieldDeclaration, {SymbolKind::Field, "field", {&collect_field_accessor_signatures}});
    set(NodeKind::MethodDeclaration, {SymbolKind::Method, "method", {&collect_callable_signature}});
    set(NodeKind::MethodPredeclaration, {SymbolKind::Method, "method", {&collect_callable_signature}});
    set(NodeKind::FunctionDeclaration, {SymbolKind::Function, "function", {&collect_callable_signature}});
    set(NodeKind::FunctionPredeclaration, {SymbolKind::Function, "function", {&collect_callable_signature}});
    set(NodeKind::ClassDeclaration, {SymbolKind::Class, "class", {&collect_constructor_signature, &collect_type_relations_of}});
    set(NodeKind::TraitDeclaration, {SymbolKind::Trait, "trait", {&collect_type_relations_of}});
    set(NodeKind::ImportStatement, {std::nullopt, {}, {&collect_import_statement}});
    return rules;
}

constexpr Rules rules = make_rules();

// These are the kinds that bound a parameter's visibility; predeclarations are not among them.
bool is_callable(NodeKind kind) {
    return kind == NodeKind::LambdaExpression || kind == NodeKind::MethodDeclaration ||
           kind == NodeKind::FunctionDeclaration || kind == NodeKind::FunctionExpression;
}

// A variable is scoped to whichever is innermost, a block or a callable, while a parameter looks
// past blocks to its callable.
bool is_scope_for_variable(NodeKind kind) { return kind == NodeKind::Block || is_callable(kind); }

bool is_scope_for_parameter(NodeKind kind) { return is_callable(kind); }

}  // namespace

// The table is indexed by the enum's value and sized by NodeKind::Count_, so every kind below
// Count_ has an entry.
const DeclarationRule& declaration_rule(NodeKind kind) { return rules[static_cast<std::size_t>(kind)]; }

void collect_named_symbol(Document& document, TSNode node, SymbolKind kind, std::string_view kind_word,
                          const WalkContext& context) {
    const TSNode name_node = field_child(node, fields().name);
    const auto name = document.readable_text(name_node);
    if (!name) {
        return;
    }
    // Stays empty for fields, methods, functions, classes and traits, and for a variable or
    // parameter with no matching ancestor.
    std::optional<Range> scope;
    const NodeKind node_kind_here = node_kind(node);
    // A for or catch variable is visible only in that statement's body, not in the surrounding
    // block; when the node has no body field the whole statement is used.
    if (kind == SymbolKind::Variable &&
        (node_kind_here == NodeKind::ForStatement || node_kind_here == NodeKind::CatchClause)) {
        const TSNode body = field_child(node, fields().body);
        scope = document.node_range(ts_node_is_null(body) ? node : body);
    } else if (kind == SymbolKind::Variable || kind == SymbolKind::Parameter) {
        const auto matches = kind == SymbolKind::Variable ? &is_scope_for_variable : &is_scope_for_parameter;
        // Ancestors are stored root first, so walking them in reverse finds the innermost match; a
        // `let` inside a block inside a function gets the block's range.
        for (auto it = context.ancestors.rbegin(); it != context.ancestors.rend(); ++it) {
            if (matches(node_kind(*it))) {
                scope = document.node_range(*it);
                break;
            }
        }
    }
    // selection_range is the name's range, which record_top_level_declarations later uses to find
    // this symbol again.
    document.symbols.push_back(Symbol{
        .name = std::string(*name),
        .uri = document.uri,
        .detail = std::string(kind_word),
        .range = document.node_range(node),
        .selection_range = document.node_range(name_node),
        .scope = scope,
        .kind = kind,
    });
}

// Method, parameter and other kinds yield nothing; function predeclarations are labelled
// "function" like declarations. The name is a view into document.text and lives only as long as
// that text.
std::optional<TopLevelDeclaration> top_level_declaration(const Document& document, TSNode node) {
    std::string_view label;
    switch (node_kind(node)) {
        case NodeKind::ClassDeclaration: label = "class"; break;
        case NodeKind::TraitDeclaration: label = "trait"; break;
        case NodeKind::FunctionDeclaration:
        case NodeKind::FunctionPredeclaration: label = "function"; break;
        case NodeKind::VariableDeclaration: label = "variable"; break;
        default: return std::nullopt;
    }
    const TSNode name_node = field_child(node, fields().name);
    const auto name = document.readable_text(name_node);
    if (!name) {
        return std::nullopt;
    }
    return TopLevelDeclaration{label, *name, document.node_range(name_node)};
}

}  // namespace vesk::analysis
