#include "analysis/project/source_files.hpp"

#include <system_error>

#include "analysis/project/directory_walk.hpp"
#include "support/file_uri.hpp"
#include "support/file_text.hpp"
#include "support/paths.hpp"

namespace vesk::analysis {

namespace fs = std::filesystem;

namespace {

// An extension-less script names the VeskScript runtime on its "#!" line.
bool is_vesk_shebang_script(std::string_view text) {
    std::string_view first_line = text.substr(0, text.find('\n'));
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);
    return first_line.size() >= 2 && first_line.starts_with("#!") && first_line.find("vesk") != std::string_view::npos;
}

// The text of `path` when its name qualifies and `is_regular` (asked only then) says it is a
// regular file.
template <typename IsRegular>
std::optional<std::string> indexable_text_if(const fs::path& name, const fs::path& path, IsRegular is_regular) {
    const fs::path extension = name.extension();
    const bool by_extension = extension.native() == ".vkm" || extension.native() == ".vks";
    if (!by_extension && !extension.empty()) return std::nullopt;
    if (!is_regular()) return std::nullopt;
    std::optional<std::string> text = support::read_utf8_file(path);
    if (!text || (!by_extension && !is_vesk_shebang_script(*text))) return std::nullopt;
    return text;
}

}  // namespace

std::vector<fs::path> source_directories(const Workspace& workspace, bool existing_only) {
    std::vector<fs::path> candidates;
    for (const fs::path& root : workspace.roots) {
        for (const std::string_view name : source_directory_names) candidates.push_back(root / name);
        if (const auto distribution = find_distribution_root(root)) {
            for (const std::string_view name : source_directory_names) candidates.push_back(*distribution / name);
        }
    }
    if (existing_only) {
        std::erase_if(candidates, [](const fs::path& candidate) {
            std::error_code error;
            return !fs::is_directory(candidate, error);
        });
    }
    support::remove_repeated_paths(candidates);
    return candidates;
}

void walk_source_directories(const Workspace& workspace,
                             const std::function<void(const fs::directory_entry&, const fs::path&)>& visit) {
    for (const fs::path& directory : source_directories(workspace)) walk_directory_tree(directory, visit);
}

std::optional<std::string> indexable_text(const fs::directory_entry& entry, const fs::path& relative) {
    return indexable_text_if(relative.filename(), entry.path(), [&entry] {
        std::error_code error;
        return entry.is_regular_file(error) && !error;
    });
}

std::optional<std::string> indexable_text(const fs::path& path) {
    return indexable_text_if(path.filename(), path, [&path] {
        std::error_code error;
        return fs::is_regular_file(path, error) && !error;
    });
}

std::optional<std::string> canonical_path_of_uri(std::string_view uri) {
    const auto path = support::uri_to_path(uri);
    if (!path) return std::nullopt;
    std::error_code error;
    fs::path canonical = fs::canonical(*path, error);
    if (error) return std::nullopt;
    return std::move(canonical).native();
}

}  // namespace vesk::analysis
