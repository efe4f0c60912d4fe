// The collection walk of Document::parse, and how an open document's next version takes over the
// facts of the top-level nodes an edit left unchanged instead of collecting them again.
//
// A top-level node is taken over when the incremental parse reused it whole from the previous
// tree, its text is the same as before and it starts at the same byte and UTF-16 column of its
// line. Reuse
// shows in the node's id: it names the slot that holds the node in its parent's children, and a
// tree shares the (hidden) parents it reused with the previous tree, whose slots never change
// while that tree lives; a node rebuilt by the parse sits in a new slot, even when its subtree
// was reused. Everything the walk collects below a top-level node depends only on that node's
// subtree and text (the root starts no scope and no state of the local-scope gathering), so its
// facts are the previous ones moved by the lines and bytes the node moved: columns stay, since the
// node starts at the same column. The previous version may have syntax errors elsewhere: a
// node without errors collects the same facts whatever its siblings are, and nothing collected
// below the root depends on the root's kind.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "analysis/syntax/call_sites.hpp"
#include "analysis/syntax/document.hpp"
#include "analysis/syntax/local_scopes.hpp"
#include "analysis/syntax/tree_walk.hpp"

namespace vesk::analysis {

// How many records of each kind the collection held at one point of the walk.
struct CollectedCounts {
    std::size_t symbols = 0;
    std::size_t imports = 0;
    std::size_t signatures = 0;
    std::size_t call_sites = 0;
    std::size_t type_relations = 0;
    std::size_t frames = 0;
    std::size_t bindings = 0;
    std::size_t scopes = 0;
    std::size_t uses = 0;
};

struct CollectedFacts {
    struct TopLevelNode {
        const void* id = nullptr;  // TSNode::id: the slot holding the node, shared with trees that reuse its parent
        std::uint32_t start_byte = 0;
        std::uint32_t end_byte = 0;
        std::uint32_t line_start = 0;  // byte where the node's first line starts
        std::uint32_t row = 0;
        CollectedCounts end;  // the counts after its facts
    };
    CollectedCounts start;  // the counts before the first top-level node
    std::vector<TopLevelNode> nodes;
    std::shared_ptr<const LocalScopes> local_scopes;
    std::size_t taken_over = 0;  // top-level nodes whose facts came from the previous version
};

std::size_t top_level_nodes_taken_over(const Document& document) {
    return document.collected ? document.collected->taken_over : 0;
}

namespace {

constexpr std::int32_t none = LocalScopes::none;

Position moved(Position position, std::int64_t rows) {
    return Position{static_cast<std::uint32_t>(position.line + rows), position.character};
}

Range moved(Range range, std::int64_t rows) { return Range{moved(range.start, rows), moved(range.end, rows)}; }

template <class T>
std::span<const T> slice(const std::vector<T>& all, std::size_t from, std::size_t to) {
    return std::span<const T>(all).subspan(from, to - from);
}

}  // namespace

void Document::collect(const Document* previous, bool keep_facts) {
    // One pre-order walk with one cursor over the tree. Unless the text has syntax errors (which
    // rule the undefined-local check out), the same walk gathers what that check needs.
    // An open document gathers them anyway: its top-level nodes without errors may be taken over
    // by the next version.
    const TSNode root = tree.root_node();
    const bool clean = !ts_node_has_error(root);
    std::optional<LocalScopeCollector> locals;
    if (clean || keep_facts) {
        locals.emplace(*this);
    }
    const CollectedFacts* earlier =
        locals && previous != nullptr && previous->collected && previous->collected->local_scopes ? previous->collected.get()
                                                                                                  : nullptr;
    std::shared_ptr<CollectedFacts> facts = keep_facts ? std::make_shared<CollectedFacts>() : nullptr;

    const auto enter = [&](TSNode node, std::span<const TSNode> ancestors) {
        const bool descends = collect_node(node, WalkContext{ancestors});
        // Call sites come from the whole tree, also where declarations cannot be.
        if (descends) {
            call_site_of(*this, node, call_sites);
        } else if (ts_node_child_count(node) > 0) {
            collect_call_sites(*this, node, call_sites);
        }
        if (locals) {
            locals->enter(node, node_kind(node), ancestors.empty() ? TSNode{} : ancestors.back(), descends);
        }
        return descends;
    };
    const auto leave = [&](TSNode node) {
        if (locals) {
            locals->leave(node);
        }
    };
    const auto counts = [&] {
        CollectedCounts now{symbols.size(), imports.size(), signatures.size(), call_sites.size(), type_relations.size()};
        if (locals) {
            const LocalScopes& scopes = locals->gathered();
            now.frames = scopes.frames.size();
            now.bindings = scopes.bindings.size();
            now.scopes = scopes.scopes.size();
            now.uses = scopes.uses.size();
        }
        return now;
    };

    std::unordered_map<const void*, std::size_t> earlier_nodes;
    if (earlier != nullptr) {
        earlier_nodes.reserve(earlier->nodes.size());
        for (std::size_t i = 0; i < earlier->nodes.size(); ++i) earlier_nodes.emplace(earlier->nodes[i].id, i);
    }
    // Appends the facts `previous` holds for `node`; false (and nothing appended) when they may
    // differ from what collecting the node gives.
    const auto take_over = [&](TSNode node) {
        if (earlier == nullptr || node_kind(node) == NodeKind::ImportStatement || ts_node_has_error(node)) return false;
        const auto found = earlier_nodes.find(node.id);
        if (found == earlier_nodes.end()) return false;
        const CollectedFacts::TopLevelNode& old = earlier->nodes[found->second];
        const CollectedCounts& from = found->second == 0 ? earlier->start : earlier->nodes[found->second - 1].end;
        const CollectedCounts& to = old.end;
        const std::size_t start = start_byte(node);
        const std::size_t end = end_byte(node);
        const TSPoint point = ts_node_start_point(node);
        if (point.row >= line_offsets.size() || end > text.size()) return false;
        const std::size_t line_start = line_offsets[point.row];
        // The node's own text, and where it starts on its line in bytes and in UTF-16 units: the
        // text before it on the line matters only through those columns. (Comparing that text
        // itself would cost the length of the line for each of many nodes on one line.)
        const std::string_view before = std::string_view(previous->text).substr(old.start_byte, old.end_byte - old.start_byte);
        if (before != std::string_view(text).substr(start, end - start) ||
            start - line_start != old.start_byte - old.line_start ||
            utf16_column(line_start, start) != previous->utf16_column(old.line_start, old.start_byte)) {
            return false;
        }
        const std::int64_t rows = static_cast<std::int64_t>(point.row) - old.row;
        const std::int64_t bytes = static_cast<std::int64_t>(start) - old.start_byte;

        const LocalScopes& old_scopes = *earlier->local_scopes;
        // Everything below a top-level node refers to frames and scopes of that node only.
        const auto inside = [](std::int32_t index, std::size_t first, std::size_t last) {
            return index == none || (static_cast<std::size_t>(index) >= first && static_cast<std::size_t>(index) < last);
        };
        for (const LocalScopes::Frame& frame : slice(old_scopes.frames, from.frames, to.frames)) {
            if (!inside(frame.parent, from.frames, to.frames)) return false;
        }
        for (const LocalScopes::Binding& binding : slice(old_scopes.bindings, from.bindings, to.bindings)) {
            if (!inside(binding.frame, from.frames, to.frames)) return false;
        }
        for (const LocalScopes::Scope& scope : slice(old_scopes.scopes, from.scopes, to.scopes)) {
            if (!inside(scope.fields, from.frames, to.frames)) return false;
        }
        for (const LocalScopes::Use& use : slice(old_scopes.uses, from.uses, to.uses)) {
            if (!inside(use.frame, from.frames, to.frames) || !inside(use.scope, from.scopes, to.scopes)) return false;
        }
        // An import on the last line reaches to the end of the text (Import::line_range).
        for (const Import& import : slice(previous->imports, from.imports, to.imports)) {
            if (import.range.end.line + 1 >= previous->line_offsets.size() ||
                import.range.end.line + rows + 1 >= static_cast<std::int64_t>(line_offsets.size())) {
                return false;
            }
        }

        for (const Symbol& symbol : slice(previous->symbols, from.symbols, to.symbols)) {
            Symbol& copy = symbols.emplace_back(symbol);
            copy.uri = uri;
            copy.range = moved(symbol.range, rows);
            copy.selection_range = moved(symbol.selection_range, rows);
            if (symbol.scope) copy.scope = moved(*symbol.scope, rows);
        }
        for (const Import& import : slice(previous->imports, from.imports, to.imports)) {
            Import& copy = imports.emplace_back(import);
            for (ImportedName& name : copy.names) name.range = moved(name.range, rows);
            copy.module_range = moved(import.module_range, rows);
            copy.range = moved(import.range, rows);
            copy.line_range = moved(import.line_range, rows);
            if (import.try_range) copy.try_range = moved(*import.try_range, rows);
        }
        const auto signatures_taken = slice(previous->signatures, from.signatures, to.signatures);
        signatures.insert(signatures.end(), signatures_taken.begin(), signatures_taken.end());
        for (const CallSite& call : slice(previous->call_sites, from.call_sites, to.call_sites)) {
            call_sites.push_back(CallSite{call.name, moved(call.range, rows)});
        }
        const auto relations_taken = slice(previous->type_relations, from.type_relations, to.type_relations);
        type_relations.insert(type_relations.end(), relations_taken.begin(), relations_taken.end());

        LocalScopes& scopes = locals->gathered();
        const auto renumber = [](std::int32_t index, std::size_t old_first, std::size_t new_first) {
            return index == none ? none : static_cast<std::int32_t>(static_cast<std::size_t>(index) - old_first + new_first);
        };
        const std::size_t frames_first = scopes.frames.size();
        const std::size_t scopes_first = scopes.scopes.size();
        const auto shift = [bytes](std::uint32_t byte) { return static_cast<std::uint32_t>(byte + bytes); };
        for (const LocalScopes::Frame& frame : slice(old_scopes.frames, from.frames, to.frames)) {
            scopes.frames.push_back(LocalScopes::Frame{renumber(frame.parent, from.frames, frames_first)});
        }
        for (const LocalScopes::Binding& binding : slice(old_scopes.bindings, from.bindings, to.bindings)) {
            scopes.bindings.push_back(LocalScopes::Binding{renumber(binding.frame, from.frames, frames_first),
                                                           TextSpan{shift(binding.name.start), binding.name.size}});
        }
        for (const LocalScopes::Scope& scope : slice(old_scopes.scopes, from.scopes, to.scopes)) {
            scopes.scopes.push_back(LocalScopes::Scope{renumber(scope.fields, from.frames, frames_first)});
        }
        for (const LocalScopes::Use& use : slice(old_scopes.uses, from.uses, to.uses)) {
            LocalScopes::Extent extent = use.extent;
            extent.start_byte = shift(extent.start_byte);
            extent.end_byte = shift(extent.end_byte);
            extent.start.row = static_cast<std::uint32_t>(extent.start.row + rows);
            extent.end.row = static_cast<std::uint32_t>(extent.end.row + rows);
            scopes.uses.push_back(LocalScopes::Use{extent, TextSpan{shift(use.name.start), use.name.size},
                                                   renumber(use.scope, from.scopes, scopes_first),
                                                   renumber(use.frame, from.frames, frames_first)});
        }
        return true;
    };

    // The walk of walk_tree, with the top-level nodes one by one.
    if (enter(root, {})) {
        if (ts_node_child_count(root) == 0) {
            leave(root);
        } else {
            if (facts) facts->start = counts();
            const TSNode outer[] = {root};
            for_each_child(root, [&](TSNode node) {
                if (take_over(node)) {
                    if (facts) ++facts->taken_over;
                } else {
                    walk_tree_below(outer, node, enter, leave);
                }
                if (facts) {
                    const TSPoint point = ts_node_start_point(node);
                    facts->nodes.push_back(CollectedFacts::TopLevelNode{
                        .id = node.id,
                        .start_byte = static_cast<std::uint32_t>(start_byte(node)),
                        .end_byte = static_cast<std::uint32_t>(end_byte(node)),
                        .line_start = static_cast<std::uint32_t>(
                            point.row < line_offsets.size() ? line_offsets[point.row] : start_byte(node) - point.column),
                        .row = point.row,
                        .end = counts(),
                    });
                }
            });
            leave(root);
        }
    }
    if (locals) {
        auto gathered = std::make_shared<const LocalScopes>(locals->take());
        if (clean) {
            local_scopes = gathered;
        }
        if (facts) {
            facts->local_scopes = std::move(gathered);
            collected = std::move(facts);
        }
    }
}

}  // namespace vesk::analysis
