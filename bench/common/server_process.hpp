// The real `vesk-lsp --stdio` in a child process, driven over its two pipes the way an editor
// drives it. A reader thread takes every message the server writes: responses are kept by id,
// the latest "textDocument/publishDiagnostics" by document, each with its size and the time its
// last byte arrived, so latencies exclude the client's own decoding. Messages over 4 MB are
// decoded to three levels only (the elements of a result list become empty objects): enough to
// count them, without holding a document tree many times the size of the answer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lsp/wire/message.hpp"

namespace vesk::bench {

using Clock = std::chrono::steady_clock;

// One message from the server.
struct Received {
    lsp::json message;            // null once the server has ended without sending it
    std::size_t bytes = 0;        // the body's length
    Clock::time_point arrived{};  // when its last byte was read
};

class ServerProcess {
public:
    // Starts `binary --stdio` in `directory` (also its HOME) with PATH set to `path`, so that no
    // toolchain program is found unless the caller puts one there.
    ServerProcess(const std::string& binary, const std::filesystem::path& directory, const std::filesystem::path& path);
    // Closes the server's input (if still open) and waits for the process to end.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Writes one framed message; exits the program if the server stopped reading.
    void send(const lsp::json& message);
    // Sends a request with the next id and returns the id.
    int send_request(const std::string& method, lsp::json params);
    void send_notification(const std::string& method, lsp::json params);

    // Waits for the response with this id.
    Received response(int id);
    // Waits for diagnostics of `uri` published for `version` or a later one.
    Received published(const std::string& uri, std::int64_t version);
    // Waits for diagnostics of `uri` that arrive after `after`, whatever their version.
    Received published_after(const std::string& uri, Clock::time_point after);
    // The diagnostics last published for `uri`, or null.
    lsp::json last_published(const std::string& uri);

    // A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"), or -1.
    long status_kib(const std::string& key) const;
    long resident_kib() const { return status_kib("VmRSS"); }
    // The CPU time the process has used so far, user and system, all threads.
    double cpu_ms() const;

    void close_input();

private:
    void read_loop();

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    int next_id_ = 1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<int, Received> responses_;
    std::map<std::string, Received> published_;
    bool ended_ = false;
};

}  // namespace vesk::bench
