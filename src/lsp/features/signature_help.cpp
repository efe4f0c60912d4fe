// Signature help and parameter-name inlay hints.
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"

namespace vesk::lsp {

Reply<std::optional<SignatureHelp>> signature_help(const Server& server, const TextDocumentPositionParams& params) {
    const auto& [document, position] = params;
    // When the analyzer gives no signature for the position, the answer is null, not an empty
    // help.
    auto info = server.analyzer().signature_help(document.uri, position.line, position.character);
    if (!info) return std::nullopt;
    return SignatureHelp{std::move(info->label), std::move(info->parameters), info->active_parameter};
}

Reply<std::vector<InlayHint>> inlay_hint(const Server& server, const InlayHintParams& params) {
    std::vector<InlayHint> hints;
    // The analyzer picks the hints for the requested range; each keeps only its position and
    // label, and the label is moved.
    for (auto& hint : server.analyzer().inlay_hints(params.text_document.uri, params.range)) {
        hints.push_back(InlayHint{hint.position, std::move(hint.label)});
    }
    return hints;
}

}  // namespace vesk::lsp
