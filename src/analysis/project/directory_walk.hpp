// Recursive directory walk that never follows links to directories and skips whatever it
// cannot read.
#pragma once

#include <filesystem>
#include <functional>

namespace vesk::analysis {

// Calls `visit` with every entry below `root` that is not itself a directory (links included,
// whatever they point to), together with its path relative to `root`. Directories are entered
// depth first, in the order the file system lists them; unreadable directories and entries are
// skipped, so a root that does not exist yields nothing.
void walk_directory_tree(
    const std::filesystem::path& root,
    const std::function<void(const std::filesystem::directory_entry& entry, const std::filesystem::path& relative)>&
        visit);

}  // namespace vesk::analysis
