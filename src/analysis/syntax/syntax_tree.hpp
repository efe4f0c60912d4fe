// The parsed syntax tree as a shared, immutable handle, and the node kinds and fields the
// analysis looks at, resolved once per language to numeric ids.
#pragma once

#include <tree_sitter/api.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace vesk::analysis {

// Owns a tree-sitter tree; copies share it. Nothing ever edits the tree after parsing, so every
// holder may walk it at any time.
class SyntaxTree {
public:
    SyntaxTree() = default;
    explicit SyntaxTree(TSTree* tree);  // takes ownership

    [[nodiscard]] TSNode root_node() const;
    [[nodiscard]] const TSTree* get() const { return tree_.get(); }
    explicit operator bool() const { return tree_ != nullptr; }

private:
    std::shared_ptr<const TSTree> tree_;
};

// The VeskScript language object installed in every parser.
const TSLanguage* vesk_language();

// Parses `text` from scratch with the VeskScript language, however long it takes.
SyntaxTree parse_vesk(std::string_view text);

// How long one parse of a text of `text_size` bytes may run, in CPU time of the parsing thread:
// a floor of three seconds plus ten microseconds a byte (four times that in the sanitizers'
// build), several times what any text without that trouble takes (well under a microsecond a
// byte for ordinary code, a few for nesting thousands of levels deep), so that only texts on
// which tree-sitter's error recovery turns superlinear run past it. tree-sitter counts its parse steps, but the recovery
// that goes superlinear does its work inside single steps, so the budget is time.
std::chrono::nanoseconds parse_budget(std::size_t text_size);

// A parse that may give up: its tree, or an empty handle when it ran past its budget or `stop`
// answered true.
struct BudgetedParse {
    SyntaxTree tree;
    bool over_budget = false;  // gave up because of the budget
};

// Parses `text` (from `previous`, a tree already edited to match it, when given) and gives up
// once it has run for longer than `budget` or as soon as `stop`, asked every hundred parse steps
// or so, answers true.
BudgetedParse parse_vesk_within(std::string_view text, std::chrono::nanoseconds budget,
                                const std::function<bool()>& stop = {}, const TSTree* previous = nullptr);

// Named node kinds the analysis dispatches on. `Other` is every kind not listed, anonymous
// tokens included.
enum class NodeKind : std::uint8_t {
    Other,
    Error,
    SourceFile,
    Block,
    ImportStatement,
    ImportList,
    ImportSpecifier,
    VariableDeclaration,
    DestructuringEntry,
    FunctionDeclaration,
    FunctionPredeclaration,
    ClassDeclaration,
    TraitDeclaration,
    ClassBody,
    TraitBody,
    FieldDeclaration,
    MethodDeclaration,
    MethodPredeclaration,
    ParameterList,
    Parameter,
    ReturnType,
    TypeExpression,
    ForStatement,
    SwitchStatement,
    SwitchHeader,
    CatchClause,
    BuiltinStatement,
    MemberExpression,
    DictAccessExpression,
    LambdaExpression,
    LambdaParameter,
    FunctionExpression,
    LetExpression,
    ConstructorTarget,
    DictLiteral,
    PairEntry,
    BareKey,
    BindingIdentifier,
    Identifier,
    TypeIdentifier,
    PrivateTypeIdentifier,
    Comment,
    Count_,
};

NodeKind node_kind(TSNode node);
NodeKind node_kind_of_symbol(TSSymbol symbol);

// Whether nodes of this kind never hold a declaration: names, types, literals, keys and
// operators. A walk that only looks for declarations and syntax errors may skip their children
// when the node has no error inside.
bool node_holds_no_declarations(TSNode node);
bool symbol_holds_no_declarations(TSSymbol symbol);

// Field ids of the VeskScript grammar (0, which matches nothing, when the grammar lacks one).
struct FieldIds {
    TSFieldId alias = 0;
    TSFieldId arguments = 0;
    TSFieldId body = 0;
    TSFieldId class_ = 0;
    TSFieldId function = 0;
    TSFieldId imports = 0;
    TSFieldId key = 0;
    TSFieldId mode = 0;
    TSFieldId module = 0;
    TSFieldId name = 0;
    TSFieldId parameters = 0;
    TSFieldId property = 0;
    TSFieldId type = 0;
    TSFieldId variadic_name = 0;
};

const FieldIds& fields();

// The child stored under `field`, or a null node.
inline TSNode field_child(TSNode node, TSFieldId field) { return ts_node_child_by_field_id(node, field); }

inline std::size_t start_byte(TSNode node) { return ts_node_start_byte(node); }
inline std::size_t end_byte(TSNode node) { return ts_node_end_byte(node); }

// Whether `node` is exactly the child of `parent` stored under `field` (same kind, same extent).
bool node_is_field(TSNode parent, TSFieldId field, TSNode node);

}  // namespace vesk::analysis
