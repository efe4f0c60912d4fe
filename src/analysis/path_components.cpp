#include "analysis/path_components.hpp"

#include <algorithm>

#include "analysis/unicode_text.hpp"

namespace vesk::analysis {

namespace fs = std::filesystem;

std::vector<std::string> path_components(const fs::path& path) {
    std::vector<std::string> components;
    for (const fs::path& element : path) {
        if (!element.empty()) components.push_back(element.native());
    }
    return components;
}

fs::path normalized_path(const fs::path& path) {
    fs::path result;
    for (const fs::path& element : path) {
        if (!element.empty()) result /= element;
    }
    return result;
}

std::strong_ordering compare_paths(const fs::path& a, const fs::path& b) {
    auto left = a.begin();
    auto right = b.begin();
    while (true) {
        while (left != a.end() && left->empty()) ++left;
        while (right != b.end() && right->empty()) ++right;
        if (left == a.end() || right == b.end()) {
            return (left == a.end()) == (right == b.end()) ? std::strong_ordering::equal
                   : left == a.end()                       ? std::strong_ordering::less
                                                           : std::strong_ordering::greater;
        }
        const int order = left->native().compare(right->native());
        if (order != 0) return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        ++left;
        ++right;
    }
}

bool paths_equal(const fs::path& a, const fs::path& b) { return compare_paths(a, b) == 0; }

bool path_starts_with(const fs::path& path, const fs::path& prefix) {
    auto left = path.begin();
    auto right = prefix.begin();
    while (true) {
        while (left != path.end() && left->empty()) ++left;
        while (right != prefix.end() && right->empty()) ++right;
        if (right == prefix.end()) return true;
        if (left == path.end() || left->native() != right->native()) return false;
        ++left;
        ++right;
    }
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

void sort_and_deduplicate_paths(std::vector<fs::path>& paths) {
    std::ranges::stable_sort(paths, [](const fs::path& a, const fs::path& b) { return compare_paths(a, b) < 0; });
    const auto [first, last] = std::ranges::unique(paths, paths_equal);
    paths.erase(first, last);
}

void remove_repeated_paths(std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    kept.reserve(paths.size());
    for (fs::path& path : paths) {
        if (std::ranges::none_of(kept, [&](const fs::path& earlier) { return paths_equal(earlier, path); })) {
            kept.push_back(std::move(path));
        }
    }
    paths = std::move(kept);
}

}  // namespace vesk::analysis
