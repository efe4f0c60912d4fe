#include "analysis/syntax/call_sites.hpp"

#include <algorithm>

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/syntax_tree.hpp"
#include "analysis/syntax/tree_walk.hpp"
#include "support/identifier_text.hpp"

namespace vesk::analysis {

namespace {

// The two call node kinds.
struct CallSymbols {
    TSSymbol call_expression = 0;
    TSSymbol new_expression = 0;
};

const CallSymbols& grammar() {
    static const CallSymbols ids = [] {
        const TSLanguage* language = vesk_language();
        const auto symbol = [&](std::string_view name) {
            return ts_language_symbol_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()), true);
        };
        return CallSymbols{symbol("call_expression"), symbol("new_expression")};
    }();
    return ids;
}

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string_view type_of(TSNode node) { return ts_node_type(node); }

void add_signature(Document& document, std::string name, std::vector<std::string> parameters, CallableKind kind) {
    std::string joined;
    for (const std::string& parameter : parameters) {
        joined += joined.empty() ? "" : ", ";
        joined += parameter;
    }
    std::string label = name + "(" + joined + ")";
    document.signatures.push_back(CallableSignature{
        .name = std::move(name), .label = std::move(label), .parameters = std::move(parameters), .kind = kind});
}

bool is_call_node(TSNode node) {
    const TSSymbol symbol = ts_node_symbol(node);
    return symbol == grammar().call_expression || symbol == grammar().new_expression;
}

// Whether a range touches [within.start, within.end] (both ends inclusive).
bool may_meet(const Range& range, const Range& within) { return range.start <= within.end && within.start <= range.end; }

// The comma bytes in [from, to) of the text, except those in comments and POD blocks within
// `node` (commas of nested calls, strings and brackets count).
std::size_t commas_outside_comments(const Document& document, TSNode node, std::size_t from, std::size_t to) {
    const auto commas_in = [&](std::size_t start, std::size_t end) {
        start = std::max(start, from);
        end = std::min(end, to);
        if (start >= end) return std::size_t{0};
        return static_cast<std::size_t>(std::count(document.text.begin() + static_cast<std::ptrdiff_t>(start),
                                                    document.text.begin() + static_cast<std::ptrdiff_t>(end), ','));
    };
    std::size_t commas = commas_in(from, to);
    walk_tree(node, [&](TSNode here, std::span<const TSNode>) {
        if (start_byte(here) >= to || end_byte(here) <= from) return false;
        if (!ts_node_is_extra(here)) return true;
        commas -= commas_in(start_byte(here), end_byte(here));
        return false;
    });
    return commas;
}

}  // namespace

void collect_callable_signature(Document& document, TSNode node, const WalkContext&) {
    const TSNode name = field_child(node, fields().name);
    const TSNode parameters = field_child(node, fields().parameters);
    if (ts_node_is_null(name) || ts_node_is_null(parameters)) {
        return;
    }
    std::vector<std::string> names;
    for_each_child(parameters, [&](TSNode parameter) {
        if (type_of(parameter) != "parameter") {
            return;
        }
        for (const TSFieldId field : {fields().name, fields().variadic_name}) {
            const TSNode part = field_child(parameter, field);
            if (!ts_node_is_null(part)) {
                names.emplace_back(document.node_text(part));
            }
        }
    });
    add_signature(document, std::string(document.node_text(name)), std::move(names), CallableKind::Call);
}

void collect_constructor_signature(Document& document, TSNode node, const WalkContext&) {
    const TSNode name = field_child(node, fields().name);
    if (ts_node_is_null(name)) {
        return;
    }
    std::vector<std::string> field_names;
    const TSNode body = field_child(node, fields().body);
    if (!ts_node_is_null(body)) {
        for_each_child(body, [&](TSNode child) {
            if (type_of(child) != "field_declaration") {
                return;
            }
            const TSNode field_name = field_child(child, fields().name);
            if (!ts_node_is_null(field_name)) {
                field_names.emplace_back(document.node_text(field_name));
            }
        });
    }
    add_signature(document, std::string(document.node_text(name)), std::move(field_names), CallableKind::Constructor);
}

void collect_field_accessor_signatures(Document& document, TSNode node, const WalkContext&) {
    const TSNode name = field_child(node, fields().name);
    if (ts_node_is_null(name)) {
        return;
    }
    const std::string field(document.node_text(name));
    for_each_child(node, [&](TSNode child) {
        if (type_of(child) != "field_accessor_list") {
            return;
        }
        const std::string_view text = document.node_text(child);
        std::size_t at = 0;
        while (at < text.size()) {
            if (!is_alnum(text[at])) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < text.size() && is_alnum(text[end])) {
                ++end;
            }
            const std::string_view word = text.substr(at, end - at);
            if (word == "get" || word == "has" || word == "clear") {
                add_signature(document, std::string(word) + "_" + field, {}, CallableKind::Call);
            } else if (word == "set") {
                add_signature(document, "set_" + field, {"value"}, CallableKind::Call);
            }
            at = end;
        }
    });
}

std::optional<std::pair<std::string, Range>> callable_name_for_function(const Document& document, TSNode callee) {
    if (ts_node_is_null(callee)) {
        return std::nullopt;
    }
    const std::string_view kind = type_of(callee);
    TSNode named = callee;
    if (kind == "member_expression") {
        named = field_child(callee, fields().property);
        if (ts_node_is_null(named)) {
            return std::nullopt;
        }
    } else if (kind != "identifier") {
        return std::nullopt;
    }
    const std::string_view text = document.node_text(named);
    if (!support::is_identifier(text)) {
        return std::nullopt;
    }
    return std::pair{std::string(text), document.node_range(named)};
}

std::optional<std::pair<std::string, CallableKind>> callable_name_for_call_node(const Document& document, TSNode node) {
    const TSSymbol symbol = ts_node_symbol(node);
    if (symbol == grammar().new_expression) {
        const TSNode target = field_child(node, fields().class_);
        if (ts_node_is_null(target) || !support::is_identifier(document.node_text(target))) {
            return std::nullopt;
        }
        return std::pair{std::string(document.node_text(target)), CallableKind::Constructor};
    }
    if (symbol == grammar().call_expression) {
        auto named = callable_name_for_function(document, field_child(node, fields().function));
        if (!named) {
            return std::nullopt;
        }
        return std::pair{std::move(named->first), CallableKind::Call};
    }
    return std::nullopt;
}

bool call_site_of(const Document& document, TSNode node, std::vector<CallSite>& out) {
    if (ts_node_symbol(node) != grammar().call_expression) {
        return false;
    }
    auto named = callable_name_for_function(document, field_child(node, fields().function));
    if (!named) {
        return false;
    }
    out.push_back(CallSite{.name = std::move(named->first), .range = named->second});
    return true;
}

void collect_call_sites(const Document& document, TSNode node, std::vector<CallSite>& out) {
    walk_tree(node, [&](TSNode here, std::span<const TSNode>) {
        call_site_of(document, here, out);
        return true;
    });
}

void collect_call_context(const Document& document, TSNode node, std::uint32_t line, std::uint32_t character,
                          std::optional<CallContext>& best) {
    const Position at{line, character};
    const auto contains = [&](const Range& range) { return range.start <= at && at <= range.end; };
    walk_tree(node, [&](TSNode here, std::span<const TSNode>) {
        // A call whose argument list holds the position lies on the path of nodes holding it.
        if (!contains(document.node_range(here))) {
            return false;
        }
        if (!is_call_node(here)) {
            return true;
        }
        const TSNode arguments = field_child(here, fields().arguments);
        if (ts_node_is_null(arguments) || !contains(document.node_range(arguments))) {
            return true;
        }
        auto named = callable_name_for_call_node(document, here);
        const auto byte = document.byte_for_position(line, character);
        if (!named || !byte) {
            return true;
        }
        const std::size_t from = std::min(start_byte(arguments), document.text.size());
        const std::size_t to = std::max(from, std::min({end_byte(arguments), *byte, document.text.size()}));
        const std::size_t commas = commas_outside_comments(document, arguments, from, to);
        const std::size_t span = end_byte(here) - start_byte(here);
        if (!best || span < best->span) {
            best = CallContext{.span = span,
                               .name = std::move(named->first),
                               .active_parameter = static_cast<std::uint32_t>(commas),
                               .kind = named->second};
        }
        return true;
    });
}

void collect_call_argument_positions(const Document& document, TSNode node, std::vector<CallArguments>& out,
                                     std::optional<Range> within) {
    walk_tree(node, [&](TSNode here, std::span<const TSNode>) {
        Range range;
        bool have_range = false;
        if (within) {
            range = document.node_range(here);
            have_range = true;
            if (!may_meet(range, *within)) {
                return false;
            }
        }
        if (!is_call_node(here)) {
            return true;
        }
        const TSNode arguments = field_child(here, fields().arguments);
        if (ts_node_is_null(arguments)) {
            return true;
        }
        auto named = callable_name_for_call_node(document, here);
        if (!named) {
            return true;
        }
        CallArguments call{.name = std::move(named->first),
                           .argument_starts = {},
                           .range = have_range ? range : document.node_range(here),
                           .kind = named->second};
        for_each_child(arguments, [&](TSNode argument) {
            if (!ts_node_is_named(argument)) return;
            const std::string_view kind = type_of(argument);
            if (kind == "pair_entry" || kind == "spread_argument" || ts_node_is_extra(argument)) {
                return;
            }
            call.argument_starts.push_back(document.node_range(argument).start);
        });
        out.push_back(std::move(call));
        return true;
    });
}

}  // namespace vesk::analysis
