// Declaring a module as a dependency: the metadata file of the innermost distribution rewritten
// whole with the new entry.
#include <nlohmann/json.hpp>

#include "analysis/project/distribution_metadata.hpp"
#include "support/file_text.hpp"
#include "support/file_uri.hpp"
#include "support/json_nesting.hpp"
#include "analysis/syntax/positions.hpp"
#include "analysis/project/strict_json.hpp"
#include "analysis/project/workspace.hpp"

namespace vesk::analysis {

std::optional<WorkspaceTextEdit> Workspace::add_dependency_edit(std::string_view document_uri,
                                                                std::string_view module) const {
    const auto document_path = support::uri_to_path(document_uri);
    if (!document_path) return std::nullopt;
    const Distribution* distribution = innermost_distribution(*document_path);
    if (distribution == nullptr) return std::nullopt;
    const auto metadata_path = distribution->root / distribution_metadata_file_name;
    auto metadata_uri = support::path_to_uri(metadata_path);
    if (!metadata_uri) return std::nullopt;
    const auto text = support::read_utf8_file(metadata_path);
    // The rewrite prints the whole value, recursing once per level: a file nested deeper than
    // any real one gets no edit.
    if (!text || support::json_nesting_exceeds(*text)) return std::nullopt;
    auto metadata = parse_strict_json(*text);
    if (!metadata || !metadata->is_object()) return std::nullopt;

    if (!metadata->contains("dependencies")) (*metadata)["dependencies"] = nlohmann::json::object();
    nlohmann::json& dependencies = (*metadata)["dependencies"];
    if (!dependencies.is_object()) return std::nullopt;
    for (const auto& [name, version] : dependencies.items()) {
        if (dependency_covers(name, module)) return std::nullopt;
    }
    dependencies[std::string(module)] = "0";

    // Objects keep their members in byte order of the names, so the dump is sorted throughout.
    std::string rewritten = metadata->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    rewritten += '\n';
    return WorkspaceTextEdit{std::move(*metadata_uri), full_text_range(*text), std::move(rewritten)};
}

}  // namespace vesk::analysis
