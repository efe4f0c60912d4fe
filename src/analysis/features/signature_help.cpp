// Signature help and parameter-name inlay hints: calls matched to declared signatures by name
// and kind, the current document first.
#include <algorithm>

#include "analysis/analyzer.hpp"
#include "analysis/syntax/call_sites.hpp"

namespace vesk::analysis {

namespace {

// The first signature of that name and kind in `local`, else in `documents` in order.
const CallableSignature* first_signature(std::span<const CallableSignature> local,
                                         std::span<const Document* const> documents, std::string_view name,
                                         CallableKind kind) {
    // Kind and name must both match, so a function and a method that share a name never stand in
    // for each other.
    const auto matches = [&](const CallableSignature& signature) {
        return signature.kind == kind && signature.name == name;
    };
    // The first match in `local` wins over every document, and an earlier signature in the list
    // wins over a later one.
    if (const auto found = std::find_if(local.begin(), local.end(), matches); found != local.end()) {
        return &*found;
    }
    // Documents are tried in the given order, and the first one holding a match decides.
    for (const Document* document : documents) {
        const auto& signatures = document->signatures;
        if (const auto found = std::find_if(signatures.begin(), signatures.end(), matches); found != signatures.end()) {
            return &*found;
        }
    }
    // Null when neither source matches, which includes the case where both spans are empty.
    return nullptr;
}

}  // namespace

const CallableSignature* Analyzer::signature_for(std::span<const CallableSignature> local, std::string_view name,
                                                 CallableKind kind) const {
    // Searching `local` on its own first means all_documents() is gathered only when the local
    // list has no match.
    if (const CallableSignature* found = first_signature(local, {}, name, kind)) {
        return found;
    }
    return first_signature({}, all_documents(), name, kind);
}

std::optional<SignatureInfo> Analyzer::signature_help(std::string_view uri, std::uint32_t line,
                                                      std::uint32_t character) const {
    const Document* document = this->document(uri);
    if (document == nullptr) {
        return std::nullopt;
    }
    std::optional<CallContext> context;
    const SyntaxTree tree = document->syntax_tree();
    // If no call is found at the cursor, `context` stays empty and the request ends below with no
    // help.
    collect_call_context(*document, tree.root_node(), line, character, context);
    if (!context) {
        return std::nullopt;
    }
    const CallableSignature* signature = signature_for(document->signatures, context->name, context->kind);
    if (signature == nullptr) {
        return std::nullopt;
    }
    // The active parameter is clamped to the last one. With two parameters and the cursor in the
    // fourth argument (index 3), it shows index 1. With no parameters `last` is 0, which also
    // avoids size() - 1 wrapping around.
    const auto last = signature->parameters.empty() ? 0 : static_cast<std::uint32_t>(signature->parameters.size() - 1);
    return SignatureInfo{.label = signature->label,
                         .parameters = signature->parameters,
                         .active_parameter = std::min(context->active_parameter, last)};
}

std::vector<InlayHint> Analyzer::inlay_hints(std::string_view uri, Range range) const {
    std::vector<InlayHint> hints;
    const Document* document = this->document(uri);
    if (document == nullptr) {
        return hints;
    }
    std::vector<CallArguments> calls;
    const SyntaxTree tree = document->syntax_tree();
    collect_call_argument_positions(*document, tree.root_node(), calls, range);
    // An empty range on either side is tested inclusively, while two non-empty ranges must truly
    // overlap. A call ending at 3:10 does not meet a range starting at 3:10, but an empty range at
    // 3:10 does.
    const auto intersects = [&](const Range& call) {
        const bool call_empty = call.start == call.end;
        const bool range_empty = range.start == range.end;
        if (range_empty) {
            return call.start <= range.start && range.start <= call.end;
        }
        if (call_empty) {
            return range.start <= call.start && call.start <= range.end;
        }
        return call.start < range.end && range.start < call.end;
    };
    // The document list is gathered once, and only when a call needs it.
    std::optional<std::vector<const Document*>> documents;
    for (const CallArguments& call : calls) {
        if (!intersects(call.range)) {
            continue;
        }
        // This is the same two-step lookup as signature_for, but the document list is shared
        // across all calls in the range.
        const CallableSignature* signature = first_signature(document->signatures, {}, call.name, call.kind);
        if (signature == nullptr) {
            if (!documents) {
                documents = all_documents();
            }
            signature = first_signature({}, *documents, call.name, call.kind);
        }
        if (signature == nullptr) {
            continue;
        }
        // Arguments beyond the last parameter get no hint. Three arguments against two parameters
        // give two hints.
        const std::size_t count = std::min(call.argument_starts.size(), signature->parameters.size());
        for (std::size_t i = 0; i < count; ++i) {
            // A parameter `x` gives the label "x:", placed at the start of its argument.
            hints.push_back(InlayHint{.label = signature->parameters[i] + ":",
                                      .position = call.argument_starts[i]});
        }
    }
    return hints;
}

}  // namespace vesk::analysis
