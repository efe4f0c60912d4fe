/*
 * Gathers, during one pre-order walk, the frames of names that functions, methods and lambdas
 * declare, the field frames of classes, and the value uses inside function bodies, then reports
 * the uses that nothing declares. The collector keeps a State made of the current frame, the
 * binding target, the scope and the class fields. enter changes that state on the kinds that open
 * or declare something, and pushes the saved state onto open_ when the walk descends, so leave
 * restores it after the children. enter_enclosing_scopes_of primes the state for a walk that
 * starts below the root. report_undefined_locals then reads only the gathered vectors and the
 * document text.
 */
#include "analysis/syntax/local_scopes.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "analysis/syntax/tree_walk.hpp"

namespace vesk::analysis {
namespace {

// Shorthand for the index that marks an absent frame, scope or target.
constexpr std::int32_t none = LocalScopes::none;

// Kinds that own a frame and may own a body; enter_enclosing_scopes_of adds LambdaExpression to
// these itself.
bool is_scope_root(NodeKind kind) {
    return kind == NodeKind::MethodDeclaration || kind == NodeKind::FunctionExpression ||
           kind == NodeKind::FunctionDeclaration;
}

// Kinds whose own `name` child is a binding of the enclosing function or lambda. A destructuring
// entry binds its `name` like a plain declaration does.
bool binds_own_name(NodeKind kind) {
    // FunctionDeclaration also appears among the nested declarations; declaring_nodes lets
    // binds_own_name match it only when it is the root of the search.
    switch (kind) {
        case NodeKind::Parameter:
        case NodeKind::CatchClause:
        case NodeKind::ForStatement:
        case NodeKind::LetExpression:
        case NodeKind::LambdaParameter:
        case NodeKind::FunctionDeclaration:
        case NodeKind::VariableDeclaration:
        case NodeKind::FunctionPredeclaration:
        case NodeKind::DestructuringEntry: return true;
        default: return false;
    }
}

// Nested declarations whose name is visible to the enclosing body but whose inside is not.
bool declares_without_descending(NodeKind kind) {
    switch (kind) {
        case NodeKind::ClassDeclaration:
        case NodeKind::TraitDeclaration:
        case NodeKind::MethodDeclaration:
        case NodeKind::MethodPredeclaration:
        case NodeKind::FunctionDeclaration:
        case NodeKind::FunctionPredeclaration: return true;
        default: return false;
    }
}

}  // namespace

// A null node yields an empty list.
std::vector<TSNode> declaring_nodes(TSNode node) {
    std::vector<TSNode> found;
    if (ts_node_is_null(node)) {
        return found;
    }
    walk_tree(node, [&](TSNode current, std::span<const TSNode> ancestors) {
        const NodeKind kind = node_kind(current);
        // The root is the function or lambda whose bindings are wanted, so the stops for nested
        // declarations and nested functions apply only below it; a FunctionDeclaration at the root
        // then falls through to binds_own_name and binds its own name.
        if (!ancestors.empty()) {
            if (declares_without_descending(kind)) {
                found.push_back(current);
                // The nested declaration's name counts for the enclosing body, and returning false
                // keeps its inside from being searched.
                return false;
            }
            // Nested function expressions and lambdas bind their names in frames of their own, so
            // nothing in them, not even the node itself, is recorded here.
            if (kind == NodeKind::LambdaExpression || kind == NodeKind::FunctionExpression) {
                return false;
            }
        }
        if (binds_own_name(kind)) {
            found.push_back(current);
        }
        // Names, types, literals and anonymous tokens are not entered, since they cannot declare
        // anything.
        return !node_holds_no_declarations(current);
    });
    return found;
}

// ---- gathering ----

TextSpan LocalScopeCollector::span_of(TSNode node) const {
    // The offset is a pointer difference against document_.text, so node_text must return a view
    // into that same string; the span holds offsets rather than a view, so it survives a move of
    // the document.
    const std::string_view text = document_.node_text(node);
    return TextSpan{static_cast<std::uint32_t>(text.data() - document_.text.data()),
                    static_cast<std::uint32_t>(text.size())};
}

// A frame's index is its position in frames; frames are only appended, so earlier indices stay
// valid.
std::int32_t LocalScopeCollector::new_frame(std::int32_t parent) {
    scopes_.frames.push_back(LocalScopes::Frame{parent});
    return static_cast<std::int32_t>(scopes_.frames.size() - 1);
}

// When readable_text rejects the name child, the declaration binds nothing.
void LocalScopeCollector::add_name(TSNode declaring, std::int32_t frame) {
    const TSNode name = field_child(declaring, fields().name);
    if (document_.readable_text(name)) {
        scopes_.bindings.push_back(LocalScopes::Binding{frame, span_of(name)});
    }
}

// The parent is none, so a lookup through a fields frame never goes on into enclosing functions.
// Only direct FieldDeclaration children of the class body are bound.
std::int32_t LocalScopeCollector::class_fields_frame(TSNode class_declaration) {
    const std::int32_t frame = new_frame(none);
    const TSNode body = field_child(class_declaration, fields().body);
    if (!ts_node_is_null(body)) {
        for_each_child(body, [&](TSNode child) {
            if (node_kind(child) == NodeKind::FieldDeclaration) {
                add_name(child, frame);
            }
        });
    }
    return frame;
}

void LocalScopeCollector::enter_enclosing_scopes_of(TSNode node) {
    // The ancestors, root first, found by descending from the root: asking each node for its
    // parent would descend from the root every time.
    std::vector<TSNode> outer;
    // The loop stops on reaching node, so node itself is not part of outer; a null step also ends
    // it.
    for (TSNode at = ts_tree_root_node(node.tree); !ts_node_is_null(at) && !ts_node_eq(at, node);
         at = ts_node_child_with_descendant(at, node)) {
        outer.push_back(at);
    }
    for (auto it = outer.begin(); it != outer.end(); ++it) {
        const NodeKind kind = node_kind(*it);
        // Each enclosing function or lambda gets a frame chained to the one before, filled with
        // all its declaring nodes at once, as if the walk had entered it; an inner class's fields
        // frame replaces an outer one's.
        if (is_scope_root(kind) || kind == NodeKind::LambdaExpression) {
            state_.frame = new_frame(state_.frame);
            for (const TSNode declaring : declaring_nodes(*it)) {
                add_name(declaring, state_.frame);
            }
        } else if (kind == NodeKind::ClassDeclaration) {
            state_.fields = class_fields_frame(*it);
        }
    }
}

// The state is saved first; changes outlive this call only when the walk descends, and leave
// undoes them after the children, so a node's effects reach its own subtree and no further.
void LocalScopeCollector::enter(TSNode node, NodeKind kind, TSNode parent, bool descends) {
    const State saved = state_;
    // Matching the body by node id marks the point where the walk enters the current scope's body;
    // identifiers before it, such as those in parameters and return types, are not recorded as
    // uses.
    if (state_.scope != none && !state_.in_body && node.id == state_.body) {
        state_.in_body = true;
    }
    // Binds the node's name into the current target frame. The target is none inside class, trait
    // and predeclaration bodies, so declarations there never bind into the enclosing function.
    const auto add_to_target = [&] {
        if (state_.target != none) {
            add_name(node, state_.target);
        }
    };
    switch (kind) {
        case NodeKind::MethodDeclaration:
        case NodeKind::FunctionDeclaration:
        case NodeKind::FunctionExpression: {
            // Methods and function declarations bind their name where they are declared; a
            // function expression binds no name there.
            if (kind != NodeKind::FunctionExpression) {
                add_to_target();
            }
            // The new frame is both the lookup frame for uses and the target for the parameters
            // and locals that follow.
            state_.frame = state_.target = new_frame(state_.frame);
            if (kind == NodeKind::FunctionDeclaration) {
                // A function declaration's name is also bound inside its own frame, so the body
                // can refer to the function by name.
                add_name(node, state_.frame);
            }
            // A function without a body has nothing to check.
            const TSNode body = field_child(node, fields().body);
            // When the node has no body field, scope stays none, so no uses are recorded anywhere
            // under this node until a nested function with a body opens a new scope.
            state_.body = body.id;
            state_.in_body = false;
            state_.scope = none;
            if (!ts_node_is_null(body)) {
                // Scopes are appended on entry, so their indices follow pre-order; each one
                // records the fields of the innermost enclosing class.
                scopes_.scopes.push_back(LocalScopes::Scope{state_.fields});
                state_.scope = static_cast<std::int32_t>(scopes_.scopes.size() - 1);
            }
            break;
        }
        // A lambda opens a frame but not a scope: its uses count toward the enclosing function and
        // are resolved through the lambda's frame first.
        case NodeKind::LambdaExpression: state_.frame = state_.target = new_frame(state_.frame); break;
        case NodeKind::ClassDeclaration:
            add_to_target();
            // Member declarations inside the class must not bind into the enclosing function, so
            // the target is cleared while the fields frame is set.
            state_.target = none;
            state_.fields = class_fields_frame(node);
            break;
        case NodeKind::TraitDeclaration:
        case NodeKind::MethodPredeclaration:
        case NodeKind::FunctionPredeclaration:
            add_to_target();
            state_.target = none;
            break;
        case NodeKind::Parameter:
        case NodeKind::CatchClause:
        case NodeKind::ForStatement:
        case NodeKind::LetExpression:
        case NodeKind::LambdaParameter:
        case NodeKind::VariableDeclaration:
        case NodeKind::DestructuringEntry: add_to_target(); break;
        case NodeKind::Identifier:
        case NodeKind::TypeIdentifier:
        case NodeKind::PrivateTypeIdentifier:
            // Only identifiers inside a scope's body that identifier_is_value_usage accepts are
            // recorded. The walk's parent is used when given; for the root, ts_node_parent is
            // asked instead.
            if (state_.scope != none && state_.in_body &&
                identifier_is_value_usage(document_, node, ts_node_is_null(parent) ? ts_node_parent(node) : parent)) {
                // Bytes and points are both stored, so a range can be computed later without the
                // tree.
                const LocalScopes::Extent extent{static_cast<std::uint32_t>(start_byte(node)),
                                                 static_cast<std::uint32_t>(end_byte(node)), ts_node_start_point(node),
                                                 ts_node_end_point(node)};
                scopes_.uses.push_back(LocalScopes::Use{extent, span_of(node), state_.scope, state_.frame});
            }
            break;
        default: break;
    }
    // An unchanged state pushes nothing, so leave finds no matching open entry for this node and
    // restores nothing.
    if (state_ == saved) {
        return;
    }
    if (descends) {
        open_.push_back(Open{node.id, saved});
    } else {
        state_ = saved;
    }
}

// ---- reporting ----

namespace {

// The range of a use, as Document::node_range gives it for the node.
Range extent_range(const Document& document, const LocalScopes::Extent& extent) {
    // For a row inside the line table, the line start comes from the table. Otherwise it is
    // derived from the byte, since tree-sitter columns are bytes: row 9, column 4 at byte 30 gives
    // a line start of 26, clamped at zero.
    const auto convert = [&](TSPoint point, std::size_t byte) {
        std::size_t line_start = 0;
        if (point.row < document.line_offsets.size()) {
            line_start = document.line_offsets[point.row];
        } else {
            line_start = byte >= point.column ? byte - point.column : 0;
        }
        return Position{point.row, document.utf16_column(line_start, byte)};
    };
    return Range{convert(extent.start, extent.start_byte), convert(extent.end, extent.end_byte)};
}

}  // namespace

void report_undefined_locals(const Document& document, const LocalScopes& scopes, const NameSet& known,
                             std::vector<Diagnostic>& out) {
    const std::string_view text = document.text;
    const auto name_of = [text](TextSpan span) { return text.substr(span.start, span.size); };

    // The names of every frame, contiguous: frame f owns names[first[f] .. first[f + 1]).
    std::vector<std::uint32_t> first(scopes.frames.size() + 1, 0);
    for (const LocalScopes::Binding& binding : scopes.bindings) {
        ++first[static_cast<std::size_t>(binding.frame) + 1];
    }
    for (std::size_t f = 1; f < first.size(); ++f) {
        first[f] += first[f - 1];
    }
    std::vector<std::string_view> names(scopes.bindings.size());
    {
        // One write cursor per frame, starting at first[f]; the names within a frame keep the
        // order of the bindings.
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (const LocalScopes::Binding& binding : scopes.bindings) {
            names[next[static_cast<std::size_t>(binding.frame)]++] = name_of(binding.name);
        }
    }
    // Frames with many names are searched through a hash set, built when first needed.
    constexpr std::uint32_t linear_limit = 24;
    std::unordered_map<std::int32_t, std::unordered_set<std::string_view>> large_frames;
    const auto frame_declares = [&](std::int32_t frame, std::string_view name) {
        const auto f = static_cast<std::size_t>(frame);
        const auto begin = names.begin() + first[f];
        const auto end = names.begin() + first[f + 1];
        // Frames of up to 24 names are searched linearly; a larger frame gets a hash set, built on
        // its first lookup and kept in large_frames.
        if (first[f + 1] - first[f] <= linear_limit) {
            return std::find(begin, end, name) != end;
        }
        auto [set, inserted] = large_frames.try_emplace(frame);
        if (inserted) {
            set->second.insert(begin, end);
        }
        return set->second.contains(name);
    };

    // Unknown uses in tree order, then grouped by function in pre-order.
    std::vector<const LocalScopes::Use*> unknown;
    for (const LocalScopes::Use& use : scopes.uses) {
        const std::string_view name = name_of(use.name);
        bool declared = false;
        // A use is resolved from its innermost frame outward through the parent chain until a
        // frame declares the name or the chain ends.
        for (std::int32_t frame = use.frame; frame != none && !declared; frame = scopes.frames[static_cast<std::size_t>(frame)].parent) {
            declared = frame_declares(frame, name);
        }
        // Class fields are consulted only after every enclosing frame, and only those of the
        // innermost class recorded for the use's scope.
        const std::int32_t fields = scopes.scopes[static_cast<std::size_t>(use.scope)].fields;
        if (!declared && fields != none) {
            declared = frame_declares(fields, name);
        }
        if (!declared && known.find(name) == known.end()) {
            unknown.push_back(&use);
        }
    }
    // The stable sort keeps tree order within each scope, and scope indices are pre-order, so
    // groups come out with functions in pre-order.
    std::stable_sort(unknown.begin(), unknown.end(), [](const auto* a, const auto* b) { return a->scope < b->scope; });
    // Cleared at each new scope, so a name is reported once per function or method, at its first
    // unknown use; uses in lambdas share the enclosing function's scope.
    std::unordered_set<std::string_view> reported;
    std::int32_t scope = none;
    for (const LocalScopes::Use* use : unknown) {
        if (use->scope != scope) {
            scope = use->scope;
            reported.clear();
        }
        const std::string_view name = name_of(use->name);
        if (!reported.insert(name).second) {
            continue;
        }
        out.push_back(Diagnostic{
            .message = "Undefined local `" + std::string(name) + "`",
            .source = semantic_source,
            .code = "undefined-local",
            .range = extent_range(document, use->extent),
            .severity = DiagnosticSeverity::Error,
        });
    }
}

}  // namespace vesk::analysis
