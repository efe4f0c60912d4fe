// What workspace indexing reads, shared by the full index and the incremental refresh so that
// both decide alike which files the store holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/workspace.hpp"

namespace vesk::analysis {

// The directories below each root (and below its distribution root) that hold source files.
inline constexpr std::string_view source_directory_names[] = {"modules", "inc", "scripts", "tests"};

// Those directories for the workspace's roots in walk order, the first of equal ones kept; with
// `existing_only`, only those that exist as directories (the ones a walk enters).
std::vector<std::filesystem::path> source_directories(const Workspace& workspace, bool existing_only = true);

// The text of a file the index holds: a regular file (links followed) that is a module or script
// by its extension, or an extension-less VeskScript script; absent for any other file.
std::optional<std::string> indexable_text(const std::filesystem::path& path);

// The canonical path of the file a URI names; absent when it names none.
std::optional<std::string> canonical_path_of_uri(std::string_view uri);

}  // namespace vesk::analysis
