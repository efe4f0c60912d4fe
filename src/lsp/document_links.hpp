// The pieces of "textDocument/documentLink": POD link markup in any text, and the dependency
// names and web addresses of a distribution metadata text, each with its range.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/text_document.hpp"

namespace vesk::lsp {

// The byte offset of the first occurrence, at or after `start`, of `value` written as a JSON
// string literal (quotes included, escaped as the JSON writer escapes). Nothing when there is
// none or `start` is not on a character boundary.
std::optional<std::size_t> find_json_string(std::string_view text, std::size_t start, std::string_view value);

// One "L<...>" markup: the target (after the first "|", trimmed) and the range from "L" to ">".
struct PodLinkCandidate {
    std::string target;
    Range range;
    bool operator==(const PodLinkCandidate&) const = default;
};

// Every markup with a non-blank target, in text order. Markup does not nest (the first ">"
// closes it) and an "L<" without a later ">" ends the scan.
std::vector<PodLinkCandidate> pod_link_candidates(std::string_view text);

// A dependency name of the metadata; the range covers the name inside its quotes.
struct MetadataDependencyLink {
    std::string name;
    Range range;
    bool operator==(const MetadataDependencyLink&) const = default;
};

// A web address ("repo", "homepage" or "documentation"); the range covers the value inside its
// quotes.
struct MetadataUrlLink {
    std::string url;
    std::string field;
    Range range;
    bool operator==(const MetadataUrlLink&) const = default;
};

// The members of the "dependencies" object in name order, each found in the text after the
// object's opening brace; nothing for a text that is not JSON.
std::vector<MetadataDependencyLink> metadata_dependency_links(std::string_view text);

// The "http://" and "https://" strings of "repo", "homepage" and "documentation", in that order.
std::vector<MetadataUrlLink> metadata_url_links(std::string_view text);

}  // namespace vesk::lsp
