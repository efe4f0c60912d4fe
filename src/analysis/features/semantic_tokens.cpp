// Semantic tokens: every declared name, then every value use of a name that `definition` resolves,
// classified by the kind of the declaration it resolves to. The lookups give exactly what
// `Analyzer::definition` gives, but from the document's symbols grouped by name and from the
// store's declaration index, so that no symbol list is scanned per identifier.
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "analysis/analyzer.hpp"
#include "analysis/features/navigation_rules.hpp"
#include "analysis/syntax/positions.hpp"
#include "analysis/syntax/tree_walk.hpp"
#include "analysis/features/undefined_locals.hpp"

namespace vesk::analysis {

namespace {

// The identifier nodes of value uses below `root`, in pre-order. Names, types, literals and keys
// hold no value uses, so their subtrees are skipped unless error recovery touched them.
template <class Visit>
void visit_value_identifiers(const Document& document, TSNode root, Visit&& visit) {
    walk_tree(root, [&](TSNode node, std::span<const TSNode> ancestors) {
        if (node_kind(node) == NodeKind::Identifier) {
            const TSNode parent = ancestors.empty() ? ts_node_parent(node) : ancestors.back();
            if (identifier_is_value_usage(document, node, parent)) visit(node);
        }
        return !(node_holds_no_declarations(node) && !ts_node_has_error(node));
    });
}

bool is_single_line(const Range& range) { return range.start.line == range.end.line; }

// What definition finds for a name: the declaring symbol (its document is `symbol->uri`'s).
using Found = const Symbol*;

class DefinitionLookup {
public:
    DefinitionLookup(const Analyzer& analyzer, const Document& current) : analyzer_(analyzer), current_(current) {
        std::unordered_map<std::string_view, std::vector<const Symbol*>> by_name;
        for (const Symbol& symbol : current.symbols) by_name[symbol.name].push_back(&symbol);
        for (auto& [name, candidates] : by_name) {
            auto& entry = by_name_[name];
            entry.candidates = std::move(candidates);
            entry.visible.emplace(entry.candidates);
        }
    }

    // The declaration definition() finds for `word` at `position` in the current document.
    Found find(std::string_view word, Position position) {
        if (const auto named = by_name_.find(word); named != by_name_.end()) {
            if (const Symbol* best = named->second.visible->best(position)) {
                if (best->kind == SymbolKind::Import) {
                    if (const Symbol* imported = imported_declaration(word)) return imported;
                }
                return best;
            }
        }
        return first_anywhere(word);
    }

private:
    // Where an import of the current document binding `word` leads: the first symbol of the
    // imported name in the module file. Remembered per word.
    const Symbol* imported_declaration(std::string_view word) {
        const auto known = imported_.find(word);
        if (known != imported_.end()) return known->second;
        const Symbol* found = nullptr;
        bool decided = false;
        for (const Import& import : current_.imports) {
            for (const ImportedName& name : import.names) {
                if (decided || name.local_name != word) continue;
                decided = true;
                const std::optional<std::string> uri = analyzer_.workspace().resolve_module_uri(import.module);
                const Document* module = uri ? analyzer_.document(*uri) : nullptr;
                if (module == nullptr) break;
                for (const Symbol& symbol : module->symbols) {
                    if (symbol.name == name.name) {
                        found = &symbol;
                        break;
                    }
                }
            }
            if (decided) break;
        }
        imported_.emplace(word, found);
        return found;
    }

    // The first declaration of `word` in all_documents order. Remembered per word.
    const Symbol* first_anywhere(std::string_view word) {
        const auto known = anywhere_.find(word);
        if (known != anywhere_.end()) return known->second;
        const Symbol* found = nullptr;
        if (const Document* declaring = analyzer_.first_declaring_document(word)) {
            for (const Symbol& symbol : declaring->symbols) {
                if (symbol.name == word) {
                    found = &symbol;
                    break;
                }
            }
        }
        anywhere_.emplace(word, found);
        return found;
    }

    const Analyzer& analyzer_;
    const Document& current_;
    struct Declarations {
        std::vector<const Symbol*> candidates;
        std::optional<VisibleDeclarations> visible;  // over `candidates`
    };
    std::unordered_map<std::string_view, Declarations> by_name_;
    std::unordered_map<std::string_view, const Symbol*> imported_;
    std::unordered_map<std::string_view, const Symbol*> anywhere_;
};

// The kind of the first symbol of a document whose name range is `range`, per document.
class KindsByNameRange {
public:
    explicit KindsByNameRange(const Analyzer& analyzer) : analyzer_(analyzer) {}

    std::optional<SymbolKind> kind_at(const std::string& uri, const Range& range) {
        const Document* declaring = analyzer_.document(uri);
        if (declaring == nullptr) return std::nullopt;
        auto [kinds, added] = documents_.try_emplace(declaring);
        if (added) {
            for (const Symbol& symbol : declaring->symbols) kinds->second.try_emplace(symbol.selection_range, symbol.kind);
        }
        const auto found = kinds->second.find(range);
        if (found == kinds->second.end()) return std::nullopt;
        return found->second;
    }

private:
    const Analyzer& analyzer_;
    std::unordered_map<const Document*, std::map<Range, SymbolKind>> documents_;
};

}  // namespace

void Document::collect_value_identifier_ranges(TSNode node, std::vector<Range>& out) const {
    visit_value_identifiers(*this, node, [&](TSNode identifier) { out.push_back(node_range(identifier)); });
}

std::vector<SemanticToken> Analyzer::semantic_tokens(std::string_view uri) const {
    std::vector<SemanticToken> tokens;
    const Document* current = document(uri);
    if (current == nullptr) return tokens;
    for (const Symbol& symbol : current->symbols) {
        if (is_single_line(symbol.selection_range)) tokens.push_back({symbol.selection_range, symbol.kind, true});
    }
    const SyntaxTree tree = current->syntax_tree();

    DefinitionLookup lookup(*this, *current);
    KindsByNameRange kinds(*this);
    visit_value_identifiers(*current, tree.root_node(), [&](TSNode identifier) {
        const Range range = current->node_range(identifier);
        const auto span = word_span_at(current->text, start_byte(identifier));
        if (!span || span->end == span->start) return;
        const std::string_view word = std::string_view(current->text).substr(span->start, span->end - span->start);
        const Symbol* declaration = lookup.find(word, range.start);
        if (declaration == nullptr) return;
        if (declaration->uri == current->uri && declaration->selection_range == range) return;
        if (const auto kind = kinds.kind_at(declaration->uri, declaration->selection_range)) {
            tokens.push_back({range, *kind, false});
        }
    });
    return tokens;
}

}  // namespace vesk::analysis
