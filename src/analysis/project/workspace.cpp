/*
 * Builds the Workspace that the analyzer resolves imports against. with_module_roots normalizes
 * the roots, derives the ordered module-root search list, reads each distribution's metadata and
 * walks the module roots for module names, in that order, since the walk needs the finished
 * module_roots. The lookups translate in both directions between module names and files.
 * resolve_module_path goes from a name to the first matching file along module_roots, and
 * module_name_for_uri goes from a file URI back to its name. Module names are '/'-joined path
 * components below a root, without the extension.
 */
#include "analysis/project/workspace.hpp"

#include <algorithm>
#include <system_error>

#include "analysis/project/directory_walk.hpp"
#include "analysis/project/distribution_metadata.hpp"
#include "support/file_uri.hpp"
#include "support/file_text.hpp"
#include "support/module_directories.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace vesk::analysis {

namespace fs = std::filesystem;
using support::path_components;

namespace {

constexpr std::string_view module_extension = ".vkm";
constexpr std::string_view script_extension = ".vks";

// This follows links, and any error (missing file, no permission) yields false.
bool is_regular_file_followed(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A module name becomes a relative path below a module root. Names that could leave the root
// (absolute, "." or ".." segments) or that the file system cannot represent name no file.
std::optional<fs::path> module_relative_path(std::string_view module, std::string_view extension) {
    if (module.empty() || module.front() == '/' || module.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // The condition `start <= size` also visits an empty trailing segment. For "a/../b": "a" at
    // 0..1, then ".." at 2..4, so the name is rejected. The loop ends once start passes size.
    for (std::size_t start = 0; start <= module.size();) {
        const std::size_t end = std::min(module.find('/', start), module.size());
        const std::string_view segment = module.substr(start, end - start);
        if (segment == "." || segment == "..") return std::nullopt;
        start = end + 1;
    }
    // For example, "core/io" with ".vkm" becomes "core/io.vkm".
    std::string relative(module);
    relative += extension;
    return fs::path(std::move(relative));
}

// Only the last component loses its extension: "core/io.vkm" gives components ["core","io.vkm"]
// and the name "core/io".
std::string join_module_components(const fs::path& relative) {
    const std::vector<std::string> components = path_components(relative);
    std::string name;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) name += '/';
        name +=
            support::utf8_lossy(i + 1 == components.size() ? fs::path(components[i]).stem().native() : components[i]);
    }
    return name;
}

// Search order: for each root, its "modules", then its distribution's "modules" and "inc", then
// the configured roots, or the environment's defaults when none are configured. Repeats are
// removed, and this order decides which file wins in resolve_module_path.
std::vector<fs::path> collect_module_roots(const std::vector<fs::path>& roots,
                                           std::vector<fs::path> configured_module_roots,
                                           const support::EnvironmentLookup& environment) {
    std::vector<fs::path> module_roots;
    for (const fs::path& root : roots) {
        module_roots.push_back(root / "modules");
        if (const auto distribution = find_distribution_root(root)) {
            module_roots.push_back(*distribution / "modules");
            module_roots.push_back(*distribution / "inc");
        }
    }
    std::vector<fs::path> search = configured_module_roots.empty() ? support::default_module_roots(environment)
                                                                   : std::move(configured_module_roots);
    module_roots.insert(module_roots.end(), std::make_move_iterator(search.begin()),
                        std::make_move_iterator(search.end()));
    support::remove_repeated_paths(module_roots);
    return module_roots;
}

// Two roots in one distribution find the same distribution root, and the sort-and-deduplicate step
// leaves a single entry. A distribution whose metadata cannot be read is still listed, with no
// dependencies and a "metadata-unreadable" diagnostic. Diagnostics are stored only when the
// metadata path converts to a URI.
void collect_distributions(Workspace& workspace) {
    std::vector<fs::path> distribution_roots;
    for (const fs::path& root : workspace.roots) {
        if (auto distribution = find_distribution_root(root)) distribution_roots.push_back(std::move(*distribution));
    }
    support::sort_and_deduplicate_paths(distribution_roots);

    for (fs::path& root : distribution_roots) {
        const fs::path metadata_path = root / distribution_metadata_file_name;
        DistributionMetadata metadata;
        if (const auto text = support::read_utf8_file(metadata_path)) {
            metadata = distribution_metadata_from_text(*text);
        } else {
            metadata.diagnostics.push_back(Diagnostic{.message = "Could not read vesk-distribution.json",
                                                      .source = "vesk-package",
                                                      .code = "metadata-unreadable",
                                                      .range = {},
                                                      .severity = DiagnosticSeverity::Error});
        }
        if (!metadata.diagnostics.empty()) {
            if (auto uri = support::path_to_uri(metadata_path)) {
                workspace.metadata_diagnostics.insert_or_assign(std::move(*uri), std::move(metadata.diagnostics));
            }
        }
        workspace.distributions.push_back(
            Distribution{.root = std::move(root), .dependencies = std::move(metadata.dependencies)});
    }
}

void collect_module_names(Workspace& workspace) {
    // Each root on its own: a module's name depends on the root it is found below.
    for (const fs::path& module_root : workspace.module_roots) {
        walk_directory_tree(module_root, [&](const fs::directory_entry& entry, const fs::path& relative) {
            // Only ".vkm" files are listed as module names, although resolve_module_path also
            // finds ".vks" scripts. The set stores a name found under two roots once.
            if (relative.extension().native() != module_extension) return;
            std::error_code error;
            if (!entry.is_regular_file(error) || error) return;
            workspace.module_names.insert(join_module_components(relative));
        });
    }
}

}  // namespace

// The walk climbs from the normalized directory towards the file system root, and the first hit is
// returned, so the nearest distribution wins. For "/w/app/src" it checks "/w/app/src", then
// "/w/app", "/w" and "/". The root is its own parent, which ends the loop.
std::optional<fs::path> find_distribution_root(const fs::path& directory) {
    fs::path current = support::normalized_path(directory);
    while (!current.empty()) {
        if (is_regular_file_followed(current / distribution_metadata_file_name)) return current;
        fs::path parent = current.parent_path();
        if (parent == current) break;
        current = std::move(parent);
    }
    return std::nullopt;
}

std::optional<std::string> module_name_under_root(const fs::path& file, const fs::path& root) {
    const fs::path extension = file.extension();
    if (extension.native() != module_extension && extension.native() != script_extension) return std::nullopt;
    const std::vector<std::string> file_components = path_components(file);
    const std::vector<std::string> root_components = path_components(root);
    // The file must lie strictly below the root.
    if (file_components.size() <= root_components.size() ||
        !std::equal(root_components.begin(), root_components.end(), file_components.begin())) {
        return std::nullopt;
    }
    fs::path relative;
    for (std::size_t i = root_components.size(); i < file_components.size(); ++i) relative /= file_components[i];
    return join_module_components(relative);
}

// "core" covers "core" and "core/io" but not "corex", because the character after the prefix must
// be '/'.
bool dependency_covers(std::string_view dependency, std::string_view module) {
    return module == dependency ||
           (module.size() > dependency.size() && module.starts_with(dependency) && module[dependency.size()] == '/');
}

Workspace Workspace::with_module_roots(std::vector<fs::path> roots, std::vector<fs::path> configured_module_roots) {
    // The default module roots come from the process environment.
    return with_module_roots(std::move(roots), std::move(configured_module_roots), support::process_environment());
}

Workspace Workspace::with_module_roots(std::vector<fs::path> roots, std::vector<fs::path> configured_module_roots,
                                       const support::EnvironmentLookup& environment) {
    Workspace workspace;
    // Roots are sorted after normalizing, so module_roots and "the first root" follow the sorted
    // order, not the caller's order.
    for (fs::path& root : roots) root = support::normalized_path(root);
    support::sort_and_deduplicate_paths(roots);
    workspace.roots = std::move(roots);
    workspace.module_roots = collect_module_roots(workspace.roots, std::move(configured_module_roots), environment);
    collect_distributions(workspace);
    collect_module_names(workspace);
    return workspace;
}

std::optional<fs::path> Workspace::resolve_module_path(std::string_view module) const {
    const auto module_file = module_relative_path(module, module_extension);
    const auto script_file = module_relative_path(module, script_extension);
    // Both relative forms are validated before any disk access. Within each root ".vkm" is tried
    // before ".vks", but an earlier root wins: a ".vks" in the first root beats a ".vkm" in the
    // second.
    if (!module_file || !script_file) return std::nullopt;
    for (const fs::path& module_root : module_roots) {
        if (fs::path candidate = module_root / *module_file; is_regular_file_followed(candidate)) return candidate;
        if (fs::path candidate = module_root / *script_file; is_regular_file_followed(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> Workspace::resolve_module_uri(std::string_view module) const {
    const auto path = resolve_module_path(module);
    return path ? support::path_to_uri(*path) : std::nullopt;
}

std::optional<std::string> Workspace::module_name_for_uri(std::string_view uri) const {
    const auto path = support::uri_to_path(uri);
    if (!path) return std::nullopt;
    // The lexical pass works on the path as the URI gives it. The canonical pass below catches
    // documents opened through a linked directory.
    for (const fs::path& module_root : module_roots) {
        if (auto name = module_name_under_root(*path, module_root)) return name;
    }
    // The document may be reached through a link: compare the canonical forms instead.
    std::error_code error;
    const fs::path canonical = fs::canonical(*path, error);
    if (error) return std::nullopt;
    for (const fs::path& module_root : module_roots) {
        const fs::path canonical_root = fs::canonical(module_root, error);
        if (error) return std::nullopt;
        if (auto name = module_name_under_root(canonical, canonical_root)) return name;
    }
    return std::nullopt;
}

std::optional<fs::path> Workspace::new_workspace_module_path(std::string_view module) const {
    if (roots.empty()) return std::nullopt;
    const auto relative = module_relative_path(module, module_extension);
    if (!relative) return std::nullopt;
    // A new module goes under "modules" of the distribution holding the first root, or of that
    // root itself; the path is not checked for existence.
    const fs::path base = find_distribution_root(roots.front()).value_or(roots.front());
    return base / "modules" / *relative;
}

const Distribution* Workspace::innermost_distribution(const fs::path& path) const {
    const Distribution* innermost = nullptr;
    std::size_t innermost_depth = 0;
    for (const Distribution& distribution : distributions) {
        if (!support::path_starts_with(path, distribution.root)) continue;
        const std::size_t depth = path_components(distribution.root).size();
        // Depth counts the root's components, and the strict comparison lets the earlier of two
        // equally deep distributions stay chosen.
        if (innermost == nullptr || depth > innermost_depth) {
            innermost = &distribution;
            innermost_depth = depth;
        }
    }
    return innermost;
}

}  // namespace vesk::analysis
