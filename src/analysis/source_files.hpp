// The files workspace indexing reads: which directories below the roots hold them and which
// files there are VeskScript sources.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "analysis/workspace.hpp"

namespace vesk::analysis {

// Calls `visit` with every entry of the workspace's source directories, in walk order: for each
// root in order, its "modules", "inc", "scripts" and "tests" directories, then those of the
// distribution holding the root; each existing directory once, walked as walk_directory_tree
// walks. The roots themselves are not walked.
void walk_source_directories(
    const Workspace& workspace,
    const std::function<void(const std::filesystem::directory_entry& entry, const std::filesystem::path& relative)>&
        visit);

// The text of an entry the index holds: a regular file (links followed) with the extension
// ".vkm" or ".vks", or without extension and naming the VeskScript runtime on its "#!" line.
// Absent for any other entry and for a file that cannot be read as UTF-8.
std::optional<std::string> indexable_text(const std::filesystem::directory_entry& entry,
                                          const std::filesystem::path& relative);

}  // namespace vesk::analysis
