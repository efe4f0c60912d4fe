// Callables and calls: the signatures a document declares (collected by the collection walk),
// the calls it makes, and the tree searches signature help and inlay hints run on demand.
// Calls and signatures are matched purely by name and kind.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

struct Document;
struct WalkContext;

enum class CallableKind : std::uint8_t {
    Constructor = 0,  // class constructors and `new` expressions
    Call = 1,         // functions, methods, field accessors and ordinary calls
};

struct CallableSignature {
    std::string name;
    std::string label;  // "name(a, b)"
    std::vector<std::string> parameters;
    CallableKind kind = CallableKind::Call;
    bool operator==(const CallableSignature&) const = default;
};

struct CallSite {
    std::string name;  // the called name
    Range range;       // the identifier, or the property of a member access
    bool operator==(const CallSite&) const = default;
};

// The innermost call whose argument list holds the cursor.
struct CallContext {
    std::size_t span = 0;  // bytes of the call node
    std::string name;
    std::uint32_t active_parameter = 0;  // commas between the argument list's start and the cursor
    CallableKind kind = CallableKind::Call;
};

struct CallArguments {
    std::string name;
    std::vector<Position> argument_starts;  // positional arguments only
    Range range;                            // the whole call
    CallableKind kind = CallableKind::Call;
};

// Signature help: the signature of the call around the cursor.
struct SignatureInfo {
    std::string label;
    std::vector<std::string> parameters;
    std::uint32_t active_parameter = 0;  // already clamped to the parameters
    bool operator==(const SignatureInfo&) const = default;
};

// A parameter name ("name:") before a positional argument.
struct InlayHint {
    std::string label;
    Position position;
    bool operator==(const InlayHint&) const = default;
};

struct IncomingCall {
    CallHierarchyItem from;          // the caller
    std::vector<Range> from_ranges;  // the calls inside it, in the order found
    bool operator==(const IncomingCall&) const = default;
};

struct OutgoingCall {
    CallHierarchyItem to;            // the callee
    std::vector<Range> from_ranges;  // the calls to it inside the item
    bool operator==(const OutgoingCall&) const = default;
};

// Collectors of the collection walk: functions and methods, a class's constructor, a field's
// accessors. Each appends to `document.signatures`.
void collect_callable_signature(Document& document, TSNode node, const WalkContext& context);
void collect_constructor_signature(Document& document, TSNode node, const WalkContext& context);
void collect_field_accessor_signatures(Document& document, TSNode node, const WalkContext& context);

// The name a callee expression calls: an identifier, or the property of a member access.
std::optional<std::pair<std::string, Range>> callable_name_for_function(const Document& document, TSNode callee);
// The name and kind of a call or `new` expression.
std::optional<std::pair<std::string, CallableKind>> callable_name_for_call_node(const Document& document, TSNode node);

// Whether the node is a call whose callee has a name; then `out` gets its call site.
bool call_site_of(const Document& document, TSNode node, std::vector<CallSite>& out);
// Every call site in the subtree, pre-order (a fresh walk; documents keep theirs in `call_sites`).
void collect_call_sites(const Document& document, TSNode node, std::vector<CallSite>& out);
// The innermost call around the position whose argument list contains it.
void collect_call_context(const Document& document, TSNode node, std::uint32_t line, std::uint32_t character,
                          std::optional<CallContext>& best);
// The positional argument starts of every named call in the subtree that may meet `within`,
// pre-order; `within` only prunes subtrees that cannot hold a call touching it.
void collect_call_argument_positions(const Document& document, TSNode node, std::vector<CallArguments>& out,
                                     std::optional<Range> within = std::nullopt);

}  // namespace vesk::analysis
