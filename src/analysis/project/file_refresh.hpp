// Following the disk between workspace rebuilds: the file events an editor reports, and the work
// an incremental refresh of the analyzer's store does for them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "analysis/syntax/document.hpp"

namespace vesk::analysis {

// The event types of "workspace/didChangeWatchedFiles", numbered as the protocol numbers them.
enum class FileChangeType { created = 1, changed = 2, deleted = 3 };

struct FileChange {
    std::filesystem::path path;
    FileChangeType type = FileChangeType::changed;
};

// An incremental refresh under way: bursts of events are queued with `add`, planned in order by
// `Analyzer::plan_file_refresh`, whose files `Analyzer::refresh_files` reads and stores a few at a
// time, and the refresh is completed by `Analyzer::finish_file_refresh`. Each of the two stops
// when a message waits, so that the caller can serve it in between.
struct FileRefresh {
    // Source files below the indexed directories to read and parse again, or to drop when they
    // are gone or no longer sources; as the directory walk names them, each once among those
    // not yet read.
    std::vector<std::filesystem::path> files;
    std::size_t done = 0;  // files[0, done) are stored
    // Module names a created or deleted file may have given or taken away: imports of them are
    // checked again, and the ".vkm" ones are looked up for the workspace's module list.
    std::set<std::string, std::less<>> modules;
    // Every path a planned event named, normalized.
    std::vector<std::filesystem::path> paths;

    // Queues a burst of events behind those not yet planned.
    void add(std::span<const FileChange> changes) { unplanned_.insert(unplanned_.end(), changes.begin(), changes.end()); }
    bool planned() const { return unplanned_.empty(); }
    bool finished() const { return planned() && done >= files.size(); }
    std::size_t remaining() const { return files.size() - std::min(done, files.size()); }

private:
    friend class Analyzer;
    // A file read for the refresh: its document, or nothing when it is to be dropped.
    struct ReadFile {
        std::string uri;
        std::optional<Document> document;
    };
    std::deque<FileChange> unplanned_;
    std::map<std::string, std::size_t> pending_;  // a file not yet read → its index in `files`
    // Read for files[done, done + read_.size()) and not yet stored, as a message was waiting.
    std::deque<ReadFile> read_;
};

}  // namespace vesk::analysis
