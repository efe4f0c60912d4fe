// The files workspace indexing reads: which directories below the roots hold them and which
// files there are VeskScript sources. Shared by the full index, the refresh that follows file
// events and `vesk-lsp check`, so that all decide alike which files the store holds.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/project/workspace.hpp"

namespace vesk::analysis {

// The directories below each root (and below its distribution root) that hold source files.
inline constexpr std::string_view source_directory_names[] = {"modules", "inc", "scripts", "tests"};

// Those directories for the workspace's roots in walk order, the first of equal ones kept; with
// `existing_only`, only those that exist as directories (the ones a walk enters).
std::vector<std::filesystem::path> source_directories(const Workspace& workspace, bool existing_only = true);

// Calls `visit` with every entry of the workspace's source directories, in walk order: for each
// root in order, its "modules", "inc", "scripts" and "tests" directories, then those of the
// distribution holding the root; each existing directory once, walked as walk_directory_tree
// walks (a directory two of them reach, once in all). The roots themselves are not walked.
void walk_source_directories(
    const Workspace& workspace,
    const std::function<void(const std::filesystem::directory_entry& entry, const std::filesystem::path& relative)>&
        visit);

// Why a file found below the source directories is not indexed.
enum class NotIndexed : std::uint8_t {
    NotSource,  // not a source file, not a regular file, unreadable, or not UTF-8
    TooLarge,   // a source file larger than the workspace's limit
};
using IndexableText = std::expected<std::string, NotIndexed>;

// The bytes of an extension-less file's first line that are read to see whether it is a script;
// a file whose first line is longer is not one.
inline constexpr std::size_t script_line_bytes = 4096;

// The text of a file the index holds: a regular file (links followed) with the extension ".vkm"
// or ".vks", or without extension and naming the VeskScript runtime on its "#!" line, read as
// UTF-8 and no longer than `max_bytes` (a longer one is TooLarge). An extension-less file is
// classified from its first line alone, so a large file that is no script is never read whole.
IndexableText indexable_text(const std::filesystem::directory_entry& entry, const std::filesystem::path& relative,
                             std::uint64_t max_bytes);
IndexableText indexable_text(const std::filesystem::path& path, std::uint64_t max_bytes);

// The canonical path of the file a URI names; absent when it names none.
std::optional<std::string> canonical_path_of_uri(std::string_view uri);

}  // namespace vesk::analysis
