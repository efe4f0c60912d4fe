#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

#include "analysis/document.hpp"
#include "analysis/local_scopes.hpp"
#include "analysis/reserved_words.hpp"
#include "analysis/tree_walk.hpp"

namespace vesk::analysis {
namespace {

constexpr std::array<std::string_view, 23> builtin_class_names = {
    "Any", "Class", "Null", "Object", "Collection", "Exception", "AssertionException", "TypeException",
    "CancelledException", "TimeoutException", "ChannelClosedException", "Array", "Dict", "PairList", "Set",
    "Bag", "Pair", "String", "BinaryString", "Number", "Boolean", "Regexp", "Function",
};

constexpr std::array<std::string_view, 7> builtin_value_names = {
    "to_binary", "to_string", "__system__", "__global__", "__file__", "self", "super",
};

Diagnostic semantic_error(std::string message, std::string_view code, Range range) {
    return Diagnostic{
        .message = std::move(message),
        .source = semantic_source,
        .code = code,
        .range = range,
        .severity = DiagnosticSeverity::Error,
    };
}

bool is_scope_root(NodeKind kind) {
    return kind == NodeKind::MethodDeclaration || kind == NodeKind::FunctionExpression ||
           kind == NodeKind::FunctionDeclaration;
}

bool is_identifier_like(NodeKind kind) {
    return kind == NodeKind::Identifier || kind == NodeKind::TypeIdentifier ||
           kind == NodeKind::PrivateTypeIdentifier;
}

// Several name sets consulted together: the known names, the names of enclosing functions and
// lambdas, the fields of the enclosing class and the function's own declarations.
class NameLayers {
public:
    void push(const NameSet* names) { layers_.push_back(names); }
    void pop() { layers_.pop_back(); }
    [[nodiscard]] bool contains(std::string_view name) const {
        return std::any_of(layers_.begin(), layers_.end(),
                           [name](const NameSet* layer) { return layer->find(name) != layer->end(); });
    }

private:
    std::vector<const NameSet*> layers_;
};

// A stack of name sets owned by the nodes that introduced them, popped when the walk leaves
// the owner.
class OwnedLayers {
public:
    NameSet& push(TSNode owner) {
        owners_.push_back(owner.id);
        sets_.push_back(std::make_unique<NameSet>());
        return *sets_.back();
    }
    // Pops the top set when `node` owns it; true when it did.
    bool pop_if_owned_by(TSNode node) {
        if (owners_.empty() || owners_.back() != node.id) {
            return false;
        }
        owners_.pop_back();
        sets_.pop_back();
        return true;
    }

private:
    std::vector<const void*> owners_;
    std::vector<std::unique_ptr<NameSet>> sets_;
};

// Reports the first value use of every name none of the layers holds, below `start` and outside
// nested functions. A lambda's parameters and its own bindings are visible inside its body.
void report_unknown_identifiers(const Document& document, TSNode start, NameLayers& names, NameSet& reported,
                                std::vector<Diagnostic>& out) {
    OwnedLayers lambdas;
    walk_tree(
        start,
        [&](TSNode node, std::span<const TSNode> ancestors) {
            const NodeKind kind = node_kind(node);
            if (is_identifier_like(kind)) {
                const TSNode parent = ancestors.empty() ? ts_node_parent(node) : ancestors.back();
                if (document.identifier_is_value_usage(node, parent)) {
                    const std::string_view name = document.node_text(node);
                    if (!names.contains(name) && reported.find(name) == reported.end()) {
                        reported.emplace(name);
                        out.push_back(semantic_error("Undefined local `" + std::string(name) + "`", "undefined-local",
                                                     document.node_range(node)));
                    }
                }
            }
            if (is_scope_root(kind)) {
                return false;  // analysed as a scope of its own
            }
            if (node_holds_no_declarations(node)) {
                return false;  // identifiers below names, types and keys are never value uses
            }
            if (kind == NodeKind::LambdaExpression) {
                NameSet& declared = lambdas.push(node);
                document.collect_declared_names(node, declared);
                names.push(&declared);
            }
            return true;
        },
        [&](TSNode node) {
            if (lambdas.pop_if_owned_by(node)) {
                names.pop();
            }
        });
}

}  // namespace

bool Document::has_syntax_errors() const { return tree && ts_node_has_error(tree.root_node()); }

bool Document::has_wildcard_import() const {
    return std::any_of(imports.begin(), imports.end(), [](const Import& record) { return record.is_wildcard(); });
}

NameSet Document::known_names() const {
    NameSet names;
    names.insert(reserved_keywords.begin(), reserved_keywords.end());
    names.insert(builtin_statement_words.begin(), builtin_statement_words.end());
    names.insert(builtin_class_names.begin(), builtin_class_names.end());
    names.insert(builtin_value_names.begin(), builtin_value_names.end());
    for (const Import& record : imports) {
        for (const ImportedName& imported : record.names) {
            names.insert(imported.local_name);
        }
    }
    if (tree) {
        for_each_child(tree.root_node(), [&](TSNode child) {
            switch (node_kind(child)) {
                case NodeKind::ClassDeclaration:
                case NodeKind::TraitDeclaration:
                case NodeKind::FunctionPredeclaration:
                case NodeKind::FunctionDeclaration:
                case NodeKind::VariableDeclaration:
                    if (const auto name = readable_text(field_child(child, fields().name))) {
                        names.emplace(*name);
                    }
                    break;
                default: break;
            }
        });
    }
    return names;
}

// ---- duplicate declarations ----

void Document::check_top_level_duplicates() {
    if (!tree) {
        return;
    }
    std::set<std::tuple<std::string_view, std::string_view, bool>> seen;
    for_each_child(tree.root_node(), [&](TSNode child) {
        const auto declaration = top_level_declaration(child);
        if (!declaration) {
            return;
        }
        const bool predeclaration = node_kind(child) == NodeKind::FunctionPredeclaration;
        if (!seen.emplace(declaration->label, declaration->name, predeclaration).second) {
            diagnostics.push_back(semantic_error("Duplicate top-level " + std::string(declaration->label) + " `" +
                                                     std::string(declaration->name) + "`",
                                                 "duplicate-declaration", declaration->name_range));
        }
    });
}

void Document::check_scope_duplicates() {
    // Names are unique per (label, name, scope): hash the key, compare it in full.
    struct Key {
        std::string_view label;
        std::string_view name;
        Range scope;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            std::size_t hash = std::hash<std::string_view>{}(key.name) ^ (key.label.size() << 1U);
            for (const std::uint32_t part : {key.scope.start.line, key.scope.start.character, key.scope.end.line,
                                             key.scope.end.character}) {
                hash = hash * 1000003U ^ part;
            }
            return hash;
        }
    };
    std::unordered_set<Key, KeyHash> seen;
    for (const Symbol& symbol : symbols) {
        if (!symbol.scope) {
            continue;
        }
        std::string_view label;
        if (symbol.kind == SymbolKind::Variable) {
            label = "variable";
        } else if (symbol.kind == SymbolKind::Parameter) {
            label = "parameter";
        } else {
            continue;
        }
        if (!seen.insert(Key{label, symbol.name, *symbol.scope}).second) {
            diagnostics.push_back(semantic_error("Duplicate " + std::string(label) + " `" + symbol.name +
                                                     "` in this scope",
                                                 "duplicate-declaration", symbol.selection_range));
        }
    }
}

// ---- undefined locals ----

std::vector<Diagnostic> Document::undefined_local_diagnostics() const {
    std::vector<Diagnostic> out;
    if (!tree || has_syntax_errors() || has_wildcard_import()) {
        return out;
    }
    if (local_scopes) {
        report_undefined_locals(*this, *local_scopes, known_names(), out);
    } else {
        collect_undefined_local_diagnostics_in_node(tree.root_node(), known_names(), out);
    }
    return out;
}

void Document::collect_undefined_local_diagnostics_in_node(TSNode node, const NameSet& known,
                                                           std::vector<Diagnostic>& out) const {
    if (ts_node_is_null(node)) {
        return;
    }
    LocalScopeCollector collector(*this);
    collector.enter_enclosing_scopes_of(node);
    walk_tree(
        node,
        [&](TSNode current, std::span<const TSNode> ancestors) {
            const bool descends = !node_holds_no_declarations(current);
            collector.enter(current, node_kind(current), ancestors.empty() ? ts_node_parent(current) : ancestors.back(),
                            descends);
            return descends;
        },
        [&](TSNode current) { collector.leave(current); });
    report_undefined_locals(*this, collector.take(), known, out);
}

void Document::collect_declared_names(TSNode node, NameSet& names) const {
    for (const TSNode declaring : declaring_nodes(node)) {
        if (const auto name = readable_text(field_child(declaring, fields().name))) {
            names.emplace(*name);
        }
    }
}

void Document::collect_unknown_identifiers(TSNode node, const NameSet& names, NameSet& reported,
                                           std::vector<Diagnostic>& out) const {
    if (ts_node_is_null(node)) {
        return;
    }
    NameLayers layers;
    layers.push(&names);
    report_unknown_identifiers(*this, node, layers, reported, out);
}

bool Document::identifier_is_value_usage(TSNode identifier) const {
    return identifier_is_value_usage(identifier, ts_node_parent(identifier));
}

bool Document::identifier_is_value_usage(TSNode identifier, TSNode parent) const {
    const auto name = readable_text(identifier);
    if (!name || is_reserved_word(*name)) {
        return false;
    }
    if (ts_node_is_null(parent)) {
        return true;
    }
    const FieldIds& ids = fields();
    switch (node_kind(parent)) {
        case NodeKind::BareKey:
        case NodeKind::ReturnType:
        case NodeKind::TypeExpression:
        case NodeKind::ImportStatement:
        case NodeKind::ImportSpecifier:
        case NodeKind::BindingIdentifier:
        case NodeKind::ConstructorTarget: return false;
        // A parameter's `type` may be a plain identifier: it names a type, not a value.
        case NodeKind::Parameter:
            return !node_is_field(parent, ids.name, identifier) && !node_is_field(parent, ids.type, identifier);
        case NodeKind::CatchClause:
        case NodeKind::ForStatement:
        case NodeKind::LetExpression:
        case NodeKind::LambdaParameter:
        case NodeKind::FieldDeclaration:
        case NodeKind::BuiltinStatement:
        case NodeKind::MethodDeclaration:
        case NodeKind::FunctionDeclaration:
        case NodeKind::VariableDeclaration:
        case NodeKind::MethodPredeclaration:
        case NodeKind::FunctionPredeclaration: return !node_is_field(parent, ids.name, identifier);
        case NodeKind::SwitchHeader: return !node_is_field(parent, ids.mode, identifier);
        case NodeKind::MemberExpression: return !node_is_field(parent, ids.property, identifier);
        // Keys of dictionary entries, named arguments and dictionary accesses name a key.
        case NodeKind::PairEntry:
        case NodeKind::DictAccessExpression: return !node_is_field(parent, ids.key, identifier);
        // A destructuring entry binds its `name` and reads its `key` from the value.
        case NodeKind::DestructuringEntry:
            return !node_is_field(parent, ids.name, identifier) && !node_is_field(parent, ids.key, identifier);
        default: return true;
    }
}

}  // namespace vesk::analysis
