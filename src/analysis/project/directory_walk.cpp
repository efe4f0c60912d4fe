#include "analysis/project/directory_walk.hpp"

#include <system_error>
#include <vector>

namespace vesk::analysis {

namespace fs = std::filesystem;

void walk_directory_tree(const fs::path& root,
                         const std::function<void(const fs::directory_entry&, const fs::path&)>& visit) {
    struct Level {
        fs::directory_iterator iterator;
        fs::path relative;
    };
    // An explicit stack: directory trees may be deeper than the call stack allows.
    std::vector<Level> stack;
    std::error_code error;
    fs::directory_iterator first(root, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    stack.push_back({std::move(first), fs::path()});

    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.iterator == fs::directory_iterator()) {
            stack.pop_back();
            continue;
        }
        const fs::directory_entry entry = *level.iterator;
        fs::path relative = level.relative / entry.path().filename();
        level.iterator.increment(error);
        if (error) {
            // The rest of this directory cannot be listed; what was read so far still counts.
            level.iterator = fs::directory_iterator();
            error.clear();
        }

        // The entry keeps the type the listing gave (no status call per entry): a link is never
        // taken for a directory.
        const bool link = entry.is_symlink(error);
        const bool directory = !error && !link && entry.is_directory(error);
        if (error) {
            error.clear();
            continue;
        }
        if (directory) {
            fs::directory_iterator child(entry.path(), fs::directory_options::skip_permission_denied, error);
            if (error) {
                error.clear();
                continue;
            }
            stack.push_back({std::move(child), std::move(relative)});  // `level` is not used past this point
        } else {
            visit(entry, relative);
        }
    }
}

}  // namespace vesk::analysis
