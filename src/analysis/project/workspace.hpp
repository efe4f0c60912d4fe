// The workspace: its roots, the module search directories derived from them, the distributions
// above the roots and the module names found on disk; and the translation between module names
// and files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/feature_records.hpp"
#include "analysis/types.hpp"
#include "support/environment.hpp"
#include "support/file_text.hpp"

namespace vesk::analysis {

struct Import;

// A directory holding "vesk-distribution.json".
struct Distribution {
    std::filesystem::path root;          // as found, not canonicalised
    std::set<std::string> dependencies;  // empty when the metadata is unreadable or its dependencies invalid
    bool operator==(const Distribution&) const = default;
};

// The nearest of `directory` and its ancestors that holds a regular file (links followed)
// named "vesk-distribution.json".
std::optional<std::filesystem::path> find_distribution_root(const std::filesystem::path& directory);

// The module name of a ".vkm" or ".vks" file below `root`: its path relative to the root
// without the extension, components joined with "/".
std::optional<std::string> module_name_under_root(const std::filesystem::path& file,
                                                  const std::filesystem::path& root);

// Whether the dependency `dependency` provides `module`: the same name, or a name below it.
bool dependency_covers(std::string_view dependency, std::string_view module);

struct Workspace {
    std::vector<std::filesystem::path> roots;         // sorted, without duplicates
    std::vector<std::filesystem::path> module_roots;  // search order, without duplicates; need not exist
    std::vector<Distribution> distributions;          // sorted by root, without duplicates
    std::map<std::string, std::vector<Diagnostic>, std::less<>> metadata_diagnostics;  // by metadata file URI
    std::set<std::string> module_names;  // every ".vkm" module under the module roots
    // Sources larger than this are not indexed (nor read by a refresh).
    std::uint64_t max_source_bytes = support::default_max_file_bytes;

    static Workspace with_module_roots(std::vector<std::filesystem::path> roots,
                                       std::vector<std::filesystem::path> configured_module_roots);
    static Workspace with_module_roots(std::vector<std::filesystem::path> roots,
                                       std::vector<std::filesystem::path> configured_module_roots,
                                       const support::EnvironmentLookup& environment);

    // The first module root holding `module` as a ".vkm" file, else as a ".vks" file. Looks
    // at the disk on every call.
    std::optional<std::filesystem::path> resolve_module_path(std::string_view module) const;
    std::optional<std::string> resolve_module_uri(std::string_view module) const;
    std::optional<std::string> module_name_for_uri(std::string_view uri) const;
    // Where a new module of that name would be created; nothing is created.
    std::optional<std::filesystem::path> new_workspace_module_path(std::string_view module) const;

    // The distribution with the longest root that contains `path` (compared as written).
    const Distribution* innermost_distribution(const std::filesystem::path& path) const;

    Diagnostic unresolved_import_diagnostic(const Import& import) const;
    std::optional<Diagnostic> missing_dependency_diagnostic(std::string_view document_uri,
                                                            const Import& import) const;
    // The metadata file of the document's innermost distribution rewritten with `module` added to
    // its "dependencies" (value "0"): members sorted, two-space indentation, a final line feed.
    // Absent when there is no such file, it is not a JSON object, its "dependencies" member is no
    // object, a declared name already covers the module, or it nests arrays and objects deeper
    // than `support::max_json_nesting`.
    std::optional<WorkspaceTextEdit> add_dependency_edit(std::string_view document_uri, std::string_view module) const;
};

}  // namespace vesk::analysis
