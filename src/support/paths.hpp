// Paths compared component by component: trailing and repeated separators do not matter, nor
// does a "." component after the first, and each component compares as bytes. So "/a//b/",
// "/a/./b" and "/a/b" are one path, while "./a" and "a" stay two.
#pragma once

#include <compare>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::support {

// The path's components in that sense; the root directory is the component "/".
std::vector<std::string> path_components(const std::filesystem::path& path);

// The same path rebuilt from its components: no trailing or repeated separators, no inner ".".
std::filesystem::path normalized_path(const std::filesystem::path& path);

std::strong_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b);
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `prefix` is a component-wise prefix of `path` (a path starts with itself).
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

// The path as UTF-8 text, invalid bytes replaced: how a path is shown to the user.
std::string path_text(const std::filesystem::path& path);

// Sorts by components and removes adjacent equal paths, keeping the first of each run.
void sort_and_deduplicate_paths(std::vector<std::filesystem::path>& paths);

// Removes every path equal to an earlier one; the order is kept.
void remove_repeated_paths(std::vector<std::filesystem::path>& paths);

}  // namespace vesk::support
