/*
 * Builds the fallback module search lists from an environment lookup. The installed-module
 * directories come from HOME plus a fixed system directory, and the module roots wrap them with
 * VESKLIB entries before and VESK_STDLIB after.
 */
#include "support/module_directories.hpp"

namespace vesk::support {

namespace fs = std::filesystem;

std::vector<fs::path> default_installed_module_dirs(const EnvironmentLookup& environment) {
    std::vector<fs::path> dirs;
    if (const auto home = environment("HOME")) dirs.push_back(fs::path(*home) / ".vesk" / "modules");
    dirs.emplace_back("/var/lib/vesk/modules");
    return dirs;
}

std::vector<fs::path> default_module_roots(const EnvironmentLookup& environment) {
    std::vector<fs::path> roots;
    if (const auto vesklib = environment("VESKLIB")) {
        // Each string split_path_list returns becomes a root, kept in that order and ahead of the
        // installed directories.
        for (std::string& entry : split_path_list(*vesklib)) roots.emplace_back(std::move(entry));
    }
    for (fs::path& dir : default_installed_module_dirs(environment)) roots.push_back(std::move(dir));
    if (const auto stdlib = environment("VESK_STDLIB")) roots.emplace_back(*stdlib);
    return roots;
}

}  // namespace vesk::support
