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
bool is_vesk_shebang_line(std::string_view first_line) {
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);
    return first_line.size() >= 2 && first_line.starts_with("#!") && first_line.find("vesk") != std::string_view::npos;
}

// The text of `path` when its name qualifies and `is_regular` (asked only then) says it is a
// regular file. The reader refuses anything else too (the file may have changed since the
// listing); asking first spares opening every extension-less entry that is no file.
template <typename IsRegular>
IndexableText indexable_text_if(const fs::path& name, const fs::path& path, IsRegular is_regular,
                                std::uint64_t max_bytes) {
    const fs::path extension = name.extension();
    const bool by_extension = extension.native() == ".vkm" || extension.native() == ".vks";
    if (!by_extension && !extension.empty()) return std::unexpected(NotIndexed::NotSource);
    if (!is_regular()) return std::unexpected(NotIndexed::NotSource);
    if (!by_extension) {
        const auto first_line = support::read_first_line(path, script_line_bytes);
        if (!first_line || !is_vesk_shebang_line(*first_line)) return std::unexpected(NotIndexed::NotSource);
    }
    auto text = support::read_text_file(path, max_bytes);
    if (!text) {
        return std::unexpected(text.error() == support::FileReadError::TooLarge ? NotIndexed::TooLarge
                                                                                 : NotIndexed::NotSource);
    }
    // The first line read alone may have changed since.
    if (!by_extension && !is_vesk_shebang_line(std::string_view(*text).substr(0, text->find('\n')))) {
        return std::unexpected(NotIndexed::NotSource);
    }
    return std::move(*text);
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
    // A directory that two source directories reach (one links to the other, or to a common
    // ancestor) is walked once.
    WalkedDirectories walked;
    for (const fs::path& directory : source_directories(workspace)) walk_directory_tree(directory, visit, &walked);
}

IndexableText indexable_text(const fs::directory_entry& entry, const fs::path& relative, std::uint64_t max_bytes) {
    return indexable_text_if(
        relative.filename(), entry.path(),
        [&entry] {
            std::error_code error;
            return entry.is_regular_file(error) && !error;
        },
        max_bytes);
}

IndexableText indexable_text(const fs::path& path, std::uint64_t max_bytes) {
    return indexable_text_if(
        path.filename(), path,
        [&path] {
            std::error_code error;
            return fs::is_regular_file(path, error) && !error;
        },
        max_bytes);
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
