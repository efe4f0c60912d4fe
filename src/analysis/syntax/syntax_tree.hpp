// The parsed syntax tree as a shared, immutable handle, and the node kinds and fields the
// analysis looks at, resolved once per language to numeric ids.
#pragma once

#include <tree_sitter/api.h>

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

// Parses `text` from scratch with the VeskScript language.
SyntaxTree parse_vesk(std::string_view text);
// The same, giving up (an empty handle) as soon as `stop`, asked every hundred parse steps or so,
// answers true.
SyntaxTree parse_vesk_unless(std::string_view text, const std::function<bool()>& stop);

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
