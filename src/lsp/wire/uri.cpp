/*
 * Checks texts as absolute URIs and reads JSON string members into a Uri through that check.
 */
#include "lsp/wire/uri.hpp"

#include "support/parsed_uri.hpp"

namespace vesk::lsp {

bool is_valid_uri(std::string_view text) {
    const support::ParsedUri uri(text);
    // Relative references parse but have no scheme, so they are refused.
    return uri.ok() && !support::ParsedUri::part(uri.get().scheme).empty();
}

bool read(const json& value, Uri& out, const JsonPath& path) {
    std::string text;
    if (!read(value, text, path)) return false;
    auto uri = Uri::parse(std::move(text));
    if (!uri) return path.fail("field `" + path.text() + "` is not a valid URI: " + value.get<std::string>());
    out = std::move(*uri);
    return true;
}

}  // namespace vesk::lsp
