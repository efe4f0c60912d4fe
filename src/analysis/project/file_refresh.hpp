// Following the disk between workspace rebuilds: the file events an editor reports, and the work
// an incremental refresh of the analyzer's store does for them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk::analysis {

// The event types of "workspace/didChangeWatchedFiles", numbered as the protocol numbers them.
enum class FileChangeType { created = 1, changed = 2, deleted = 3 };

struct FileChange {
    std::filesystem::path path;
    FileChangeType type = FileChangeType::changed;
};

// An incremental refresh under way: planned by `Analyzer::plan_file_refresh` (which merges each
// new burst of events into it), worked off a few files at a time by `Analyzer::refresh_files`, and
// completed by `Analyzer::finish_file_refresh`.
struct FileRefresh {
    // Source files below the indexed directories to read and parse again, or to drop when they
    // are gone or no longer sources; as the directory walk names them, each once among those
    // not yet done.
    std::vector<std::filesystem::path> files;
    std::size_t done = 0;  // files[0, done) are stored
    // Module names a created or deleted file may have given or taken away: imports of them are
    // checked again, and the ".vkm" ones are looked up for the workspace's module list.
    std::set<std::string, std::less<>> modules;
    // Every path an event named, normalized.
    std::vector<std::filesystem::path> paths;

    bool finished() const { return done >= files.size(); }
    std::size_t remaining() const { return files.size() - std::min(done, files.size()); }

private:
    friend class Analyzer;
    std::map<std::string, std::size_t> pending_;  // a file not yet done → its index in `files`
};

}  // namespace vesk::analysis
