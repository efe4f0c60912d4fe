#include "analysis/source_files.hpp"

#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/directory_walk.hpp"
#include "support/file_text.hpp"
#include "support/paths.hpp"

namespace vesk::analysis {

namespace fs = std::filesystem;

namespace {

// The directories below each root (and below its distribution root) that hold source files.
constexpr std::string_view source_directory_names[] = {"modules", "inc", "scripts", "tests"};

std::vector<fs::path> source_directories(const Workspace& workspace) {
    std::vector<fs::path> candidates;
    for (const fs::path& root : workspace.roots) {
        for (const std::string_view name : source_directory_names) candidates.push_back(root / name);
        if (const auto distribution = find_distribution_root(root)) {
            for (const std::string_view name : source_directory_names) candidates.push_back(*distribution / name);
        }
    }
    std::erase_if(candidates, [](const fs::path& candidate) {
        std::error_code error;
        return !fs::is_directory(candidate, error);
    });
    support::remove_repeated_paths(candidates);
    return candidates;
}

// An extension-less script names the VeskScript runtime on its "#!" line.
bool is_vesk_shebang_script(std::string_view text) {
    std::string_view first_line = text.substr(0, text.find('\n'));
    if (first_line.ends_with('\r')) first_line.remove_suffix(1);
    return first_line.size() >= 2 && first_line.starts_with("#!") && first_line.find("vesk") != std::string_view::npos;
}

}  // namespace

void walk_source_directories(const Workspace& workspace,
                             const std::function<void(const fs::directory_entry&, const fs::path&)>& visit) {
    for (const fs::path& directory : source_directories(workspace)) walk_directory_tree(directory, visit);
}

std::optional<std::string> indexable_text(const fs::directory_entry& entry, const fs::path& relative) {
    const fs::path extension = relative.extension();
    const bool by_extension = extension.native() == ".vkm" || extension.native() == ".vks";
    if (!by_extension && !extension.empty()) return std::nullopt;
    std::error_code error;
    if (!entry.is_regular_file(error) || error) return std::nullopt;
    std::optional<std::string> text = support::read_utf8_file(entry.path());
    if (!text || (!by_extension && !is_vesk_shebang_script(*text))) return std::nullopt;
    return text;
}

}  // namespace vesk::analysis
