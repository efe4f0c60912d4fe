// What the undefined-local check needs to know about a document, gathered in one walk of its
// syntax tree: the functions, methods and lambdas with the names each declares, the fields of
// classes, and every identifier that reads a value inside a function body. Parsing gathers it in
// its own collection walk, so the check itself never walks the tree again.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/features/undefined_locals.hpp"

namespace vesk::analysis {

// A name as a span of the document text, which stays valid when the document moves.
struct TextSpan {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};

struct LocalScopes {
    static constexpr std::int32_t none = -1;

    // The names one function, method or lambda declares (or the fields of one class). `parent`
    // is the frame of the nearest enclosing function, method or lambda.
    struct Frame {
        std::int32_t parent = none;
    };
    struct Binding {
        std::int32_t frame = none;
        TextSpan name;
    };
    // A function or method with a body, numbered in pre-order; `fields` is the frame of the
    // fields of its innermost enclosing class.
    struct Scope {
        std::int32_t fields = none;
    };
    // A value use inside the body of `scope`; `frame` is the innermost function, method or lambda
    // around it.
    // Where a use is: bytes and tree-sitter points (rows at line feeds, columns in bytes).
    struct Extent {
        std::uint32_t start_byte = 0;
        std::uint32_t end_byte = 0;
        TSPoint start{0, 0};
        TSPoint end{0, 0};
    };
    struct Use {
        Extent extent;
        TextSpan name;
        std::int32_t scope = none;
        std::int32_t frame = none;
    };

    std::vector<Frame> frames;
    std::vector<Binding> bindings;
    std::vector<Scope> scopes;
    std::vector<Use> uses;  // in tree order
};

// Builds LocalScopes from a pre-order walk. The walk calls `enter` for every node it reaches, with
// the node's parent (null for the root of the tree) and whether it walks into the node's children,
// and `leave` after those children; it must not walk into names, types and literals
// (node_holds_no_declarations).
class LocalScopeCollector {
public:
    explicit LocalScopeCollector(const Document& document) : document_(document) {}

    // For a walk that starts at `node` below the root: the functions, lambdas and innermost class
    // around `node` contribute their names too.
    void enter_enclosing_scopes_of(TSNode node);
    void enter(TSNode node, NodeKind kind, TSNode parent, bool descends);
    void leave(TSNode node) {
        if (!open_.empty() && open_.back().node == node.id) {
            state_ = open_.back().saved;
            open_.pop_back();
        }
    }
    LocalScopes take() { return std::move(scopes_); }
    // What was gathered so far; between two top-level nodes a caller may append the scopes of a
    // whole top-level node it gathered before.
    LocalScopes& gathered() { return scopes_; }

private:
    struct State {
        std::int32_t frame = LocalScopes::none;   // innermost function, method or lambda
        std::int32_t target = LocalScopes::none;  // where bindings go; none inside nested declarations
        std::int32_t scope = LocalScopes::none;   // innermost function or method with a body
        std::int32_t fields = LocalScopes::none;  // fields of the innermost class
        const void* body = nullptr;               // body node of `scope`
        bool in_body = false;                     // whether the walk is inside that body
        bool operator==(const State&) const = default;
    };
    struct Open {
        const void* node;
        State saved;
    };

    std::int32_t new_frame(std::int32_t parent);
    std::int32_t class_fields_frame(TSNode class_declaration);
    void add_name(TSNode declaring, std::int32_t frame);
    TextSpan span_of(TSNode node) const;

    const Document& document_;
    LocalScopes scopes_;
    State state_;
    std::vector<Open> open_;
};

// The nodes whose `name` a function or lambda at `node` declares: `node` itself when it binds its
// own name, every binding below it, and nested declarations (whose insides are not searched);
// nested functions and lambdas are skipped.
std::vector<TSNode> declaring_nodes(TSNode node);

// Appends an "undefined-local" diagnostic for the first use, per function or method, of every
// name that neither the enclosing functions and lambdas, nor the fields of the innermost class,
// nor `known` declare; functions in pre-order, uses in tree order.
void report_undefined_locals(const Document& document, const LocalScopes& scopes, const NameSet& known,
                             std::vector<Diagnostic>& out);

}  // namespace vesk::analysis
