/*
 * Finds value uses of names that nothing in scope declares and reports each as an
 * "undefined-local" diagnostic. The whole-document check builds the known names (keywords,
 * builtins, imports and top-level declarations) and passes them, with the document's local scopes,
 * to report_undefined_locals; those scopes are either already stored on the document or collected
 * by walking the tree. A second walk, report_unknown_identifiers, checks a subtree against a stack
 * of name sets, pushing a lambda's declarations when it enters the lambda and popping them when it
 * leaves. identifier_is_value_usage decides from the parent's kind and field whether an identifier
 * reads a value, and both walks depend on it.
 */
#include "analysis/features/undefined_locals.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/local_scopes.hpp"
#include "analysis/syntax/reserved_words.hpp"
#include "analysis/syntax/tree_walk.hpp"

namespace vesk::analysis {
namespace {

// Names every body may use as classes without declaring them; known_names adds them all.
constexpr std::array<std::string_view, 23> builtin_class_names = {
    "Any", "Class", "Null", "Object", "Collection", "Exception", "AssertionException", "TypeException",
    "CancelledException", "TimeoutException", "ChannelClosedException", "Array", "Dict", "PairList", "Set",
    "Bag", "Pair", "String", "BinaryString", "Number", "Boolean", "Regexp", "Function",
};

// Value names known in every body, so uses of `self` or `super` are never reported.
constexpr std::array<std::string_view, 7> builtin_value_names = {
    "to_binary", "to_string", "__system__", "__global__", "__file__", "self", "super",
};

// Each of these starts a scope that is analysed on its own, so the walk does not enter it. Lambdas
// are not in this list: their bodies are walked in place, with their own declarations pushed as an
// extra layer.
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
    // Layers are borrowed pointers, so each set must outlive its push, and every push needs a
    // matching pop.
    void push(const NameSet* names) { layers_.push_back(names); }
    void pop() { layers_.pop_back(); }
    // A name is known when any layer holds it. The transparent hash lets a string_view be looked
    // up without building a std::string.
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
    // Each set is held in a unique_ptr so that the returned reference, and the pointer pushed onto
    // NameLayers, stay valid when `sets_` grows.
    NameSet& push(TSNode owner) {
        owners_.push_back(owner.id);
        sets_.push_back(std::make_unique<NameSet>());
        return *sets_.back();
    }
    // Pops the top set when `node` owns it; true when it did.
    bool pop_if_owned_by(TSNode node) {
        // Only the top owner is compared, because the walk leaves nodes in the reverse order it
        // entered them, so an owner is left only while its set is on top.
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
                if (identifier_is_value_usage(document, node, parent)) {
                    const std::string_view name = document.node_text(node);
                    // `reported` may be shared between calls, so each unknown name gets one
                    // diagnostic, at its first use, and later uses are skipped.
                    if (!names.contains(name) && reported.find(name) == reported.end()) {
                        reported.emplace(name);
                        out.push_back(semantic_error("Undefined local `" + std::string(name) + "`", "undefined-local",
                                                     document.node_range(node)));
                    }
                }
            }
            // The identifier check above has already run for this node, so only its children are
            // skipped.
            if (is_scope_root(kind)) {
                return false;  // analysed as a scope of its own
            }
            if (node_holds_no_declarations(node)) {
                return false;  // identifiers below names, types and keys are never value uses
            }
            // All of the lambda's declarations are collected before its body is walked, so a use
            // that comes before its binding in the text still counts as known.
            if (kind == NodeKind::LambdaExpression) {
                NameSet& declared = lambdas.push(node);
                collect_declared_names(document, node, declared);
                names.push(&declared);
            }
            return true;
        },
        [&](TSNode node) {
            // Popping the owned set and its layer together keeps `lambdas` and `names` in step.
            if (lambdas.pop_if_owned_by(node)) {
                names.pop();
            }
        });
}

}  // namespace

NameSet known_names(const Document& document) {
    NameSet names;
    names.insert(reserved_keywords.begin(), reserved_keywords.end());
    names.insert(builtin_statement_words.begin(), builtin_statement_words.end());
    names.insert(builtin_class_names.begin(), builtin_class_names.end());
    names.insert(builtin_value_names.begin(), builtin_value_names.end());
    for (const Import& record : document.imports) {
        for (const ImportedName& imported : record.names) {
            names.insert(imported.local_name);
        }
    }
    // Without a tree only keywords, builtins and imported names are known.
    if (document.tree) {
        // Only direct children of the root are read, so a method inside a class or a local inside
        // a function adds no name here.
        for_each_child(document.tree.root_node(), [&](TSNode child) {
            switch (node_kind(child)) {
                case NodeKind::ClassDeclaration:
                case NodeKind::TraitDeclaration:
                case NodeKind::FunctionPredeclaration:
                case NodeKind::FunctionDeclaration:
                case NodeKind::VariableDeclaration:
                    // A declaration with no readable name adds nothing.
                    if (const auto name = document.readable_text(field_child(child, fields().name))) {
                        names.emplace(*name);
                    }
                    break;
                default: break;
            }
        });
    }
    return names;
}

std::vector<Diagnostic> undefined_local_diagnostics(const Document& document) {
    std::vector<Diagnostic> out;
    // Each of these cases returns no diagnostics, even where a use is truly undefined.
    if (!document.tree || document.has_syntax_errors() || document.has_wildcard_import()) {
        return out;
    }
    // Both paths use the same known set; stored scopes spare a second walk of the tree.
    if (document.local_scopes) {
        report_undefined_locals(document, *document.local_scopes, known_names(document), out);
    } else {
        collect_undefined_local_diagnostics_in_node(document, document.tree.root_node(), known_names(document), out);
    }
    return out;
}

void collect_undefined_local_diagnostics_in_node(const Document& document, TSNode node, const NameSet& known,
                                                 std::vector<Diagnostic>& out) {
    if (ts_node_is_null(node)) {
        return;
    }
    // Scopes around `node` are entered first so that names declared outside the subtree count as
    // declared within it.
    LocalScopeCollector collector(document);
    collector.enter_enclosing_scopes_of(node);
    walk_tree(
        node,
        [&](TSNode current, std::span<const TSNode> ancestors) {
            // The same `descends` is returned to the walk and passed to the collector, so the
            // collector knows whether this node's children will be visited.
            const bool descends = !node_holds_no_declarations(current);
            collector.enter(current, node_kind(current), ancestors.empty() ? ts_node_parent(current) : ancestors.back(),
                            descends);
            return descends;
        },
        [&](TSNode current) { collector.leave(current); });
    // take() runs only after the walk has left every node it entered.
    report_undefined_locals(document, collector.take(), known, out);
}

void collect_declared_names(const Document& document, TSNode node, NameSet& names) {
    for (const TSNode declaring : declaring_nodes(node)) {
        if (const auto name = document.readable_text(field_child(declaring, fields().name))) {
            names.emplace(*name);
        }
    }
}

void collect_unknown_identifiers(const Document& document, TSNode node, const NameSet& names, NameSet& reported,
                                 std::vector<Diagnostic>& out) {
    if (ts_node_is_null(node)) {
        return;
    }
    // `names` is the bottom layer, and lambda layers stack above it.
    NameLayers layers;
    layers.push(&names);
    report_unknown_identifiers(document, node, layers, reported, out);
}

bool identifier_is_value_usage(const Document& document, TSNode identifier) {
    return identifier_is_value_usage(document, identifier, ts_node_parent(identifier));
}

bool identifier_is_value_usage(const Document& document, TSNode identifier, TSNode parent) {
    const auto name = document.readable_text(identifier);
    // An identifier with no readable text, or one that is a reserved word, is never a value use.
    if (!name || is_reserved_word(*name)) {
        return false;
    }
    // An identifier with no parent is counted as a value use.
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
        // Identifiers under these parents only name keys, types, imports, bindings or targets.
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
        // Only the declared name is excluded; any other identifier child of these nodes reads a
        // value.
        case NodeKind::FunctionPredeclaration: return !node_is_field(parent, ids.name, identifier);
        case NodeKind::SwitchHeader: return !node_is_field(parent, ids.mode, identifier);
        // In `a.b` the object `a` is a value use and the property `b` is not.
        case NodeKind::MemberExpression: return !node_is_field(parent, ids.property, identifier);
        // Keys of dictionary entries, named arguments and dictionary accesses name a key.
        case NodeKind::PairEntry:
        case NodeKind::DictAccessExpression: return !node_is_field(parent, ids.key, identifier);
        // A destructuring entry binds its `name` and reads its `key` from the value.
        case NodeKind::DestructuringEntry:
            return !node_is_field(parent, ids.name, identifier) && !node_is_field(parent, ids.key, identifier);
        // Any parent not listed here makes the identifier a value use.
        default: return true;
    }
}

}  // namespace vesk::analysis
