// Recursive directory walk that never follows links to directories, enters each directory once,
// never enters the kernel's pseudo file systems and skips whatever it cannot read.
#pragma once

#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace vesk::analysis {

// The directories walks have entered, by device and inode, so that several walks together enter
// each directory once (a source directory that links to another, a bind mount that loops), and
// the ones no walk enters: /proc, /sys and /dev, and anything on a proc, sysfs, devpts, cgroup,
// debug or trace file system (endless or blocking files, and reading them has effects).
class WalkedDirectories {
public:
    WalkedDirectories();

    // Whether a walk enters the directory at `path` (links followed): false when it was entered
    // before, when it cannot be examined, and for the pseudo file systems.
    bool enter(const std::filesystem::path& path);

private:
    struct Identity {
        dev_t device;
        ino_t inode;
        auto operator<=>(const Identity&) const = default;
    };
    bool pseudo_device(dev_t device, const std::filesystem::path& path);

    std::set<Identity> entered_;
    std::vector<Identity> excluded_;
    std::map<dev_t, bool> pseudo_devices_;  // whether each device seen holds a pseudo file system
};

// Calls `visit` with every entry below `root` that is not itself a directory (links included,
// whatever they point to), together with its path relative to `root`. Directories are entered
// depth first, in the order the file system lists them, each at most once (`walked`, when given,
// is shared with other walks); unreadable directories and entries are skipped, so a root that
// does not exist yields nothing.
void walk_directory_tree(
    const std::filesystem::path& root,
    const std::function<void(const std::filesystem::directory_entry& entry, const std::filesystem::path& relative)>&
        visit,
    WalkedDirectories* walked = nullptr);

}  // namespace vesk::analysis
