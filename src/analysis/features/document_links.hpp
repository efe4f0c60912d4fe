// Links of a document: from its import statements to the module files they name, from its POD
// "L<...>" markup to web addresses and modules, and from a distribution metadata text to the
// modules of its dependencies and its web addresses.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

class Analyzer;
struct Workspace;

struct DocumentLink {
    std::string target;   // the URI the link opens
    std::string tooltip;  // import links: "Open module `{module}`" with the module path as written
    Range range;          // import links: the module path in the import statement
    bool operator==(const DocumentLink&) const = default;
};

// One link per import, in source order, whose module resolves to a file with a file URI;
// nothing for an unknown document.
std::vector<DocumentLink> document_links(const Analyzer& analyzer, std::string_view uri);

// The POD links of any text, in text order: a web address ("http://" or "https://") as it is,
// anything else as the file URI of the module it resolves to; targets that resolve to nothing
// give no link.
std::vector<DocumentLink> pod_links(const Workspace& workspace, std::string_view text);

// The links of a distribution metadata text: its dependencies that resolve to a module file, then
// its web addresses.
std::vector<DocumentLink> metadata_links(const Workspace& workspace, std::string_view text);

// The byte offset of the first occurrence, at or after `start`, of `value` written as a JSON
// string literal (quotes included, escaped as the JSON writer escapes). Nothing when there is
// none or `start` is not on a character boundary.
std::optional<std::size_t> find_json_string(std::string_view text, std::size_t start, std::string_view value);
// The same for each of many values at once, in one pass over the text.
std::vector<std::optional<std::size_t>> find_json_strings(std::string_view text, std::size_t start,
                                                          std::span<const std::string> values);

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

}  // namespace vesk::analysis
