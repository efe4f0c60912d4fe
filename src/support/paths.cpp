/*
 * Compares, prefixes and de-duplicates paths by walking them with one component walker. The walker
 * drops empty elements and any "." that is not the first element. Every public function here reads
 * paths through that walker, so they all agree on when two paths are the same, and normalized_path
 * rebuilds a path from the same components.
 */
#include "support/paths.hpp"

#include <algorithm>

#include "support/utf8.hpp"

namespace vesk::support {

namespace fs = std::filesystem;

namespace {

// Walks the components of one path, passing over the empty elements that trailing separators
// leave and the "." elements that do not start a relative path.
class Components {
public:
    // skip() runs here too, so leading empty elements are passed over before the first current().
    explicit Components(const fs::path& path) : at_(path.begin()), end_(path.end()) { skip(); }

    bool done() const { return at_ == end_; }
    const std::string& current() const { return at_->native(); }
    void next() {
        ++at_;
        first_ = false;
        skip();
    }

private:
    void skip() {
        // A "." survives only as the very first element: "./a" keeps it, while in "a/./b" first_
        // is already false after "a" and the "." is skipped. first_ drops as soon as any element
        // is passed, skipped or not.
        while (at_ != end_ && (at_->empty() || (at_->native() == "." && !first_))) {
            ++at_;
            first_ = false;
        }
    }

    fs::path::iterator at_;
    fs::path::iterator end_;
    bool first_ = true;
};

}  // namespace

std::vector<std::string> path_components(const fs::path& path) {
    std::vector<std::string> components;
    for (Components walk(path); !walk.done(); walk.next()) components.push_back(walk.current());
    return components;
}

fs::path normalized_path(const fs::path& path) {
    fs::path result;
    for (Components walk(path); !walk.done(); walk.next()) result /= walk.current();
    return result;
}

std::strong_ordering compare_paths(const fs::path& a, const fs::path& b) {
    Components left(a);
    Components right(b);
    for (; !left.done() && !right.done(); left.next(), right.next()) {
        // Components compare as bytes with std::string::compare, so "B" sorts before "a".
        const int order = left.current().compare(right.current());
        if (order != 0) return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // When one walk ends first, that path is a strict component prefix of the other and sorts
    // first: "/a" is less than "/a/b".
    if (left.done() == right.done()) return std::strong_ordering::equal;
    return left.done() ? std::strong_ordering::less : std::strong_ordering::greater;
}

bool paths_equal(const fs::path& a, const fs::path& b) { return compare_paths(a, b) == 0; }

bool path_starts_with(const fs::path& path, const fs::path& prefix) {
    Components left(path);
    Components right(prefix);
    // Only prefix must be used up, and path may go on. Whole components compare, so "/ab" does not
    // start with "/a". left.done() is tested before left is advanced again.
    for (; !right.done(); left.next(), right.next()) {
        if (left.done() || left.current() != right.current()) return false;
    }
    return true;
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

void sort_and_deduplicate_paths(std::vector<fs::path>& paths) {
    // stable_sort keeps equal paths in their input order, so unique keeps the earliest-given
    // spelling of each, e.g. "/a/" over a later "/a".
    std::stable_sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return compare_paths(a, b) < 0; });
    paths.erase(std::unique(paths.begin(), paths.end(), paths_equal), paths.end());
}

void remove_repeated_paths(std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    kept.reserve(paths.size());
    for (fs::path& path : paths) {
        // Each path is checked against every kept one, so the first spelling of each path wins and
        // the order of first appearance stays.
        if (std::none_of(kept.begin(), kept.end(), [&](const fs::path& earlier) { return paths_equal(earlier, path); })) {
            kept.push_back(std::move(path));
        }
    }
    paths = std::move(kept);
}

}  // namespace vesk::support
