// Signature help and parameter-name inlay hints.
#include "lsp/handlers.hpp"

namespace vesk::lsp {

// Call sites and signatures are not collected yet: no signature, no hints.
Reply<std::optional<SignatureHelp>> signature_help(const Server&, const NoParams&) { return std::nullopt; }
Reply<std::vector<InlayHint>> inlay_hint(const Server&, const NoParams&) { return std::vector<InlayHint>{}; }

}  // namespace vesk::lsp
