/*
 * A text counts as a URI only when it parses and has a non-empty scheme.
 */
#include "lsp/uri.hpp"

#include "analysis/parsed_uri.hpp"

namespace vesk::lsp {

bool is_valid_uri(std::string_view text) {
    const analysis::ParsedUri uri(text);
    return uri.ok() && !analysis::ParsedUri::part(uri.get().scheme).empty();
}

}  // namespace vesk::lsp
