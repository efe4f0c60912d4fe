// Semantic tokens of a whole document.
#include "lsp/handlers.hpp"

namespace vesk::lsp {

// No tokens are classified yet.
Reply<SemanticTokens> semantic_tokens_full(const Server&, const TextDocumentParams&) { return SemanticTokens{}; }

}  // namespace vesk::lsp
