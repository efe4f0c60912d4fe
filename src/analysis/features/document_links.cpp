/*
 * Finds link targets in three kinds of text and turns them into editor links: import statements of
 * an analyzed document, POD L<...> markup in any text, and dependency names and web addresses in a
 * JSON metadata text. The metadata path parses the JSON strictly to learn which names and values
 * exist. It then locates each one in the raw text by searching for its JSON literal form.
 * SpanRanges turns the byte spans found into line and character ranges. The public link functions
 * resolve module targets through the workspace and drop those that do not resolve.
 */
#include "analysis/features/document_links.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>
#include <unordered_map>

#include "analysis/analyzer.hpp"
#include "analysis/project/strict_json.hpp"
#include "analysis/syntax/positions.hpp"
#include "support/file_uri.hpp"
#include "support/text_lines.hpp"
#include "support/white_space.hpp"

namespace vesk::analysis {

using json = nlohmann::json;

namespace {

// The text as the JSON writer writes it: quoted and escaped, other characters as they are.
std::string json_string_literal(std::string_view value) {
    // dump with no indentation and ensure_ascii off keeps non-ASCII bytes as they are; invalid
    // UTF-8 is replaced instead of throwing.
    return json(std::string(value)).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_web_address(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

// Ranges of many byte spans of one text, with its line offsets and column index computed once.
class SpanRanges {
public:
    // columns_ is built from offsets_, which is declared before it, so the member order must stay
    // as it is; the text must outlive the object.
    explicit SpanRanges(std::string_view text)
        : text_(text), offsets_(support::line_offsets(text)), columns_(text, offsets_) {}
    // Both ends are byte offsets into the text and are converted the same way; the callers pass an
    // end just past the last byte wanted.
    Range operator()(std::size_t start, std::size_t end) const {
        return {position_for_byte(text_, offsets_, start, columns_), position_for_byte(text_, offsets_, end, columns_)};
    }

private:
    std::string_view text_;
    std::vector<std::size_t> offsets_;
    support::ColumnIndex columns_;
};

}  // namespace

std::optional<std::size_t> find_json_string(std::string_view text, std::size_t start, std::string_view value) {
    if (start > text.size()) return std::nullopt;
    // A start byte of the form 10xxxxxx is a UTF-8 continuation byte, so a start inside a
    // multi-byte character gives nothing. A start equal to the size passes and simply finds
    // nothing.
    if (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0U) == 0x80U) return std::nullopt;
    const std::size_t found = text.find(json_string_literal(value), start);
    if (found == std::string_view::npos) return std::nullopt;
    return found;
}

std::vector<std::optional<std::size_t>> find_json_strings(std::string_view text, std::size_t start,
                                                          std::span<const std::string> values) {
    // The result is index-aligned with values, and every entry is empty until its literal is
    // found.
    std::vector<std::optional<std::size_t>> found(values.size());
    if (start > text.size()) return found;
    if (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0U) == 0x80U) return found;
    // A literal occurs at a quote exactly when the text from that quote, read as a JSON string
    // (a backslash takes the next byte along, the next quote closes it), is that literal: so each
    // quote is read once, no further than the longest literal, and looked up.
    std::unordered_map<std::string_view, std::size_t> wanted;
    std::vector<std::string> literals;
    literals.reserve(values.size());
    std::size_t longest = 0;
    for (const std::string& value : values) {
        literals.push_back(json_string_literal(value));
        longest = std::max(longest, literals.back().size());
    }
    // The views are taken only after every literal has been pushed, so they point into strings
    // that no longer move. emplace keeps the first index for equal literals, so a repeated value's
    // later slot stays empty.
    for (std::size_t i = 0; i < literals.size(); ++i) wanted.emplace(literals[i], i);
    // This counts distinct literals; the scan stops as soon as each has been found.
    std::size_t missing = wanted.size();
    for (std::size_t quote = text.find('"', start); quote != std::string_view::npos && missing > 0;
         quote = text.find('"', quote + 1)) {
        // No literal is longer than longest, so reading past quote + longest could never match.
        const std::size_t limit = std::min(text.size(), quote + longest);
        std::size_t at = quote + 1;
        while (at < limit && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
        // No closing quote within reach; the scan moves on to the next quote.
        if (at >= limit) continue;
        const auto literal = wanted.find(text.substr(quote, at + 1 - quote));
        // Only the first occurrence of each literal is recorded.
        if (literal == wanted.end() || found[literal->second]) continue;
        found[literal->second] = quote;
        --missing;
    }
    return found;
}

std::vector<PodLinkCandidate> pod_link_candidates(std::string_view text) {
    std::vector<PodLinkCandidate> candidates;
    // The line index is built only when the first candidate is found, so a text without markup
    // never computes it.
    std::optional<SpanRanges> ranges;
    for (std::size_t at = 0;;) {
        const std::size_t open = text.find("L<", at);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('>', open + 2);
        if (close == std::string_view::npos) break;
        std::string_view inner = text.substr(open + 2, close - open - 2);
        // Only the part after the first bar is kept: "L<the docs|Foo::Bar>" gives "Foo::Bar".
        if (const std::size_t bar = inner.find('|'); bar != std::string_view::npos) inner.remove_prefix(bar + 1);
        inner = support::trim_unicode_white_space(inner);
        if (!inner.empty()) {
            if (!ranges) ranges.emplace(text);
            candidates.push_back({std::string(inner), (*ranges)(open, close + 1)});
        }
        // Scanning resumes after the ">", so text between one markup and the next is never
        // searched twice.
        at = close + 1;
    }
    return candidates;
}

std::vector<MetadataDependencyLink> metadata_dependency_links(std::string_view text) {
    std::vector<MetadataDependencyLink> links;
    const std::optional<json> metadata = parse_strict_json(text);
    if (!metadata || !metadata->is_object()) return links;
    const auto dependencies = metadata->find("dependencies");
    if (dependencies == metadata->end() || !dependencies->is_object()) return links;
    // This is the first occurrence of the quoted word anywhere in the text, and the object is
    // taken to open at the next "{" after it.
    const auto key = find_json_string(text, 0, "dependencies");
    if (!key) return links;
    const std::size_t brace = text.find('{', *key);
    if (brace == std::string_view::npos) return links;
    const SpanRanges ranges(text);
    // The object's members iterate in byte order of their names; each is searched from the brace.
    std::vector<std::string> names;
    names.reserve(dependencies->size());
    for (const auto& [name, ignored] : dependencies->items()) names.push_back(name);
    const std::vector<std::optional<std::size_t>> found = find_json_strings(text, brace + 1, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!found[i]) continue;
        const std::size_t length = json_string_literal(names[i]).size();
        // The literal's quotes are excluded from the range: "foo" found at byte 10 has length 5,
        // so the range covers bytes 11 to 14.
        links.push_back({std::move(names[i]), ranges(*found[i] + 1, *found[i] + length - 1)});
    }
    return links;
}

std::vector<MetadataUrlLink> metadata_url_links(std::string_view text) {
    std::vector<MetadataUrlLink> links;
    const std::optional<json> metadata = parse_strict_json(text);
    if (!metadata || !metadata->is_object()) return links;
    std::optional<SpanRanges> ranges;
    // The fields are tried in this fixed order, and this becomes the order of the links.
    for (std::string_view field : {"repo", "homepage", "documentation"}) {
        const auto member = metadata->find(field);
        if (member == metadata->end() || !member->is_string()) continue;
        const std::string& url = member->get_ref<const std::string&>();
        if (!is_web_address(url)) continue;
        const auto key = find_json_string(text, 0, field);
        if (!key) continue;
        // The value is searched from just after the key's literal, so the same address under an
        // earlier key is not taken.
        const auto value = find_json_string(text, *key + json_string_literal(field).size(), url);
        if (!value) continue;
        if (!ranges) ranges.emplace(text);
        links.push_back({url, std::string(field), (*ranges)(*value + 1, *value + json_string_literal(url).size() - 1)});
    }
    return links;
}


// Either step can fail: an unresolved module or a path with no file URI drops that import.
std::vector<DocumentLink> document_links(const Analyzer& analyzer, std::string_view uri) {
    std::vector<DocumentLink> links;
    const Document* document = analyzer.document(uri);
    if (document == nullptr) return links;
    for (const Import& import : document->imports) {
        const auto path = analyzer.workspace().resolve_module_path(import.module);
        if (!path) continue;
        auto target = support::path_to_uri(*path);
        if (!target) continue;
        links.push_back({std::move(*target), "Open module `" + import.module + "`", import.module_range});
    }
    return links;
}

std::vector<DocumentLink> pod_links(const Workspace& workspace, std::string_view text) {
    std::vector<DocumentLink> links;
    for (auto& candidate : pod_link_candidates(text)) {
        // Web addresses are kept verbatim; anything else must resolve to a module URI or yields no
        // link.
        if (is_web_address(candidate.target)) {
            std::string tooltip = "Open POD link `" + candidate.target + "`";
            links.push_back({std::move(candidate.target), std::move(tooltip), candidate.range});
        } else if (auto target = workspace.resolve_module_uri(candidate.target)) {
            links.push_back({std::move(*target), "Open POD module link `" + candidate.target + "`", candidate.range});
        }
    }
    return links;
}

std::vector<DocumentLink> metadata_links(const Workspace& workspace, std::string_view text) {
    std::vector<DocumentLink> links;
    // Dependency links come first, in name order, followed by the URL links in field order.
    for (auto& dependency : metadata_dependency_links(text)) {
        auto target = workspace.resolve_module_uri(dependency.name);
        if (!target) continue;
        links.push_back({std::move(*target), "Open dependency module `" + dependency.name + "`", dependency.range});
    }
    for (auto& address : metadata_url_links(text)) {
        std::string tooltip = "Open package metadata `" + address.field + "` URL";
        links.push_back({std::move(address.url), std::move(tooltip), address.range});
    }
    return links;
}

}  // namespace vesk::analysis
