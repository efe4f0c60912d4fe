#include "analysis/project/directory_walk.hpp"

#include <system_error>
#include <vector>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace vesk::analysis {

namespace fs = std::filesystem;

namespace {

// File systems whose files are the kernel's views rather than stored files.
constexpr decltype(statfs::f_type) pseudo_file_systems[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,  DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC, SECURITYFS_MAGIC,   BPF_FS_MAGIC,
};

}  // namespace

WalkedDirectories::WalkedDirectories() {
    // /dev is often an ordinary memory file system: it is known by its identity alone.
    for (const char* never : {"/proc", "/sys", "/dev"}) {
        struct stat status {};
        if (::stat(never, &status) == 0) excluded_.push_back({status.st_dev, status.st_ino});
    }
}

bool WalkedDirectories::pseudo_device(dev_t device, const fs::path& path) {
    const auto known = pseudo_devices_.find(device);
    if (known != pseudo_devices_.end()) return known->second;
    struct statfs file_system {};
    bool pseudo = false;
    if (::statfs(path.c_str(), &file_system) == 0) {
        for (const auto type : pseudo_file_systems) pseudo = pseudo || file_system.f_type == type;
    }
    pseudo_devices_.emplace(device, pseudo);
    return pseudo;
}

bool WalkedDirectories::enter(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    const Identity identity{status.st_dev, status.st_ino};
    for (const Identity& never : excluded_) {
        if (identity == never) return false;
    }
    if (pseudo_device(status.st_dev, path)) return false;
    return entered_.insert(identity).second;
}

void walk_directory_tree(const fs::path& root,
                         const std::function<void(const fs::directory_entry&, const fs::path&)>& visit,
                         WalkedDirectories* walked) {
    WalkedDirectories own;
    WalkedDirectories& directories = walked != nullptr ? *walked : own;
    struct Level {
        fs::directory_iterator iterator;
        fs::path relative;
    };
    // An explicit stack: directory trees may be deeper than the call stack allows.
    std::vector<Level> stack;
    std::error_code error;
    if (!directories.enter(root)) return;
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
            if (!directories.enter(entry.path())) continue;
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
