// Semantic tokens of a whole document, in the protocol's relative encoding.
#include <algorithm>

#include "lsp/server/conversions.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"

namespace vesk::lsp {

SemanticTokens encode_semantic_tokens(std::vector<analysis::SemanticToken> tokens) {
    // By start line, start character and end character; equal keys keep the analysis order
    // (declarations before references).
    std::ranges::stable_sort(tokens, [](const analysis::SemanticToken& a, const analysis::SemanticToken& b) {
        return std::tie(a.range.start.line, a.range.start.character, a.range.end.character) <
               std::tie(b.range.start.line, b.range.start.character, b.range.end.character);
    });
    SemanticTokens encoded;
    encoded.data.reserve(tokens.size() * 5);
    std::uint32_t line = 0;
    std::uint32_t character = 0;
    for (const analysis::SemanticToken& token : tokens) {
        const auto& [start, end] = token.range;
        // The protocol's tokens lie within one line and are never empty.
        if (start.line != end.line || end.character <= start.character) continue;
        const std::uint32_t delta_line = start.line >= line ? start.line - line : 0;
        std::uint32_t delta_start = 0;
        if (start.line > line) {
            delta_start = start.character;
        } else {
            delta_start = start.character >= character ? start.character - character : 0;
        }
        encoded.data.insert(encoded.data.end(), {delta_line, delta_start, end.character - start.character,
                                                 semantic_token_type(token.kind), token.is_declaration ? 1U : 0U});
        line = start.line;
        character = start.character;
    }
    return encoded;
}

Reply<SemanticTokens> semantic_tokens_full(const Server& server, const TextDocumentParams& params) {
    return encode_semantic_tokens(server.analyzer().semantic_tokens(params.text_document.uri));
}

}  // namespace vesk::lsp
