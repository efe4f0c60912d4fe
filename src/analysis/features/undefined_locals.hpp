// The undefined-local check: value uses inside functions, methods and lambdas of names that
// nothing in scope declares. Run by parse_workspace_document when every name in scope is known.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

struct Document;

// A set of names with lookups by string_view.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// Names every function body may use without declaring them: keywords, builtins, imported names
// and the document's top-level declarations.
NameSet known_names(const Document& document);

// "Undefined local" diagnostics for the whole document; empty when it has syntax errors or a
// wildcard import, since then the set of known names is unreliable.
std::vector<Diagnostic> undefined_local_diagnostics(const Document& document);

// The same for the subtree at `node`, with the declarations around it in scope.
void collect_undefined_local_diagnostics_in_node(const Document& document, TSNode node, const NameSet& known,
                                                 std::vector<Diagnostic>& out);

// Names declared in a subtree, outside nested functions and lambdas.
void collect_declared_names(const Document& document, TSNode node, NameSet& names);

// Reports the first value use of every name that neither `names` nor `reported` holds below
// `node`, outside nested functions; a lambda's own declarations are visible inside it.
void collect_unknown_identifiers(const Document& document, TSNode node, const NameSet& names, NameSet& reported,
                                 std::vector<Diagnostic>& out);

// Whether an identifier node reads a value (rather than naming a declaration, key, type or
// member). The second form takes the parent when the caller already has it.
bool identifier_is_value_usage(const Document& document, TSNode identifier);
bool identifier_is_value_usage(const Document& document, TSNode identifier, TSNode parent);

}  // namespace vesk::analysis
