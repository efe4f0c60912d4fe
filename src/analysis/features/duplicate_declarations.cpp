/*
 * Reports declarations that repeat an earlier one as "duplicate-declaration" semantic errors, in
 * two passes over a parsed document. The top-level pass walks the root's direct children in order
 * and keys each declaration by label, name and whether it is a function predeclaration. The scope
 * pass walks the collected symbols and keys variables and parameters by label, name and scope
 * range. In both passes the first occurrence of a key is accepted, and each later one is reported
 * at its name range.
 */
#include "analysis/features/duplicate_declarations.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "analysis/syntax/declarations.hpp"
#include "analysis/syntax/document.hpp"
#include "analysis/syntax/tree_walk.hpp"

namespace vesk::analysis {

std::vector<Diagnostic> top_level_duplicate_diagnostics(const Document& document) {
    std::vector<Diagnostic> out;
    if (!document.tree) {
        return out;
    }
    std::set<std::tuple<std::string_view, std::string_view, bool>> seen;
    for_each_child(document.tree.root_node(), [&](TSNode child) {
        const auto declaration = top_level_declaration(document, child);
        if (!declaration) {
            return;
        }
        // The flag is part of the key, so a predeclaration followed by a definition of the same
        // name passes, while two predeclarations of one name are reported.
        const bool predeclaration = node_kind(child) == NodeKind::FunctionPredeclaration;
        // emplace fails only when the key is already in the set; that failure marks the later
        // declaration.
        if (!seen.emplace(declaration->label, declaration->name, predeclaration).second) {
            out.push_back(semantic_error("Duplicate top-level " + std::string(declaration->label) + " `" +
                                             std::string(declaration->name) + "`",
                                         "duplicate-declaration", declaration->name_range));
        }
    });
    return out;
}

std::vector<Diagnostic> scope_duplicate_diagnostics(const Document& document) {
    // Names are unique per (label, name, scope): hash the key, compare it in full.
    struct Key {
        std::string_view label;
        std::string_view name;
        Range scope;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            // The label enters the hash only through its length; "variable" (8) and "parameter"
            // (9) still hash apart, and any collision is settled by the full comparison in
            // operator==.
            std::size_t hash = std::hash<std::string_view>{}(key.name) ^ (key.label.size() << 1U);
            for (const std::uint32_t part : {key.scope.start.line, key.scope.start.character, key.scope.end.line,
                                             key.scope.end.character}) {
                hash = hash * 1000003U ^ part;
            }
            return hash;
        }
    };
    std::vector<Diagnostic> out;
    std::unordered_set<Key, KeyHash> seen;
    for (const Symbol& symbol : document.symbols) {
        // Symbols with no scope are not checked by this pass.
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
        // Because the label is part of the key, a variable and a parameter with the same name in
        // one scope are not reported against each other.
        if (!seen.insert(Key{label, symbol.name, *symbol.scope}).second) {
            out.push_back(semantic_error("Duplicate " + std::string(label) + " `" + symbol.name + "` in this scope",
                                         "duplicate-declaration", symbol.selection_range));
        }
    }
    return out;
}

std::vector<Diagnostic> duplicate_declaration_diagnostics(const Document& document) {
    std::vector<Diagnostic> out = top_level_duplicate_diagnostics(document);
    std::vector<Diagnostic> in_scopes = scope_duplicate_diagnostics(document);
    out.insert(out.end(), std::make_move_iterator(in_scopes.begin()), std::make_move_iterator(in_scopes.end()));
    return out;
}

}  // namespace vesk::analysis
