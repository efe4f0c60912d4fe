/*
 * Runs the language server as a child process that talks JSON-RPC over two pipes. The constructor
 * forks and execs the server, then starts read_loop on a thread. That loop files each decoded
 * response by id and each diagnostics notification by document, under mutex_, and wakes every
 * waiter. The caller's thread sends framed messages, then blocks in response, published or
 * published_after until a match arrives or the stream ends. The /proc readers sample the child's
 * memory and CPU time.
 */
#include "common/server_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lsp/wire/transport.hpp"

namespace vesk::bench {

using lsp::json;

ServerProcess::ServerProcess(const std::string& binary, const std::filesystem::path& directory,
                             const std::filesystem::path& path) {
    // In each pair, [0] is the read end and [1] the write end: to_server carries requests into the
    // child's stdin, and from_server carries its stdout back.
    int to_server[2], from_server[2];
    if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    // The child moves the pipe ends onto stdin and stdout, then closes all four originals. A stray
    // copy of to_server[1] would keep the server from ever seeing end of input.
    if (pid_ == 0) {
        ::dup2(to_server[0], 0);
        ::dup2(from_server[1], 1);
        ::close(to_server[0]);
        ::close(to_server[1]);
        ::close(from_server[0]);
        ::close(from_server[1]);
        // Exit code 127 on a failed chdir or exec ends the child at once. The parent then sees end
        // of stream, and waiters get an empty Received.
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("HOME", directory.c_str(), 1);
        ::unsetenv("VESKLIB");
        ::unsetenv("VESK_STDLIB");
        ::execl(binary.c_str(), binary.c_str(), "--stdio", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to_server[0]);
    ::close(from_server[1]);
    // The parent has already closed the child's ends, so read_loop sees end of file as soon as the
    // server exits.
    input_ = to_server[1];
    output_ = from_server[0];
    // The reader starts last, after output_ is set, because read_loop reads from it.
    reader_ = std::thread([this] { read_loop(); });
}

// Closing input first lets the server see end of input and exit. That ends the stream, so the join
// returns, and waitpid then reaps the child; joining first could wait forever.
ServerProcess::~ServerProcess() {
    if (input_ >= 0) ::close(input_);
    if (reader_.joinable()) reader_.join();
    ::close(output_);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
}

void ServerProcess::send(const json& message) {
    const std::string body = message.dump();
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // write may take only part of the frame, so the loop resumes at the first unwritten byte.
    for (std::size_t written = 0; written < frame.size();) {
        const ssize_t n = ::write(input_, frame.data() + written, frame.size() - written);
        if (n <= 0) {
            std::fprintf(stderr, "the server stopped reading\n");
            std::exit(1);
        }
        written += static_cast<std::size_t>(n);
    }
}

// Ids start at 1 and rise by one per request, so each id is unique within this process.
int ServerProcess::send_request(const std::string& method, json params) {
    const int id = next_id_++;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return id;
}

void ServerProcess::send_notification(const std::string& method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// A found response is removed, so a second wait on the same id blocks until the stream ends and
// then returns an empty Received.
Received ServerProcess::response(int id) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto it = responses_.find(id); it != responses_.end()) {
            Received found = std::move(it->second);
            responses_.erase(it);
            return found;
        }
        if (ended_) return {};
        arrived_.wait(lock);
    }
}

// Only the latest publication per document is kept and it is not removed, so repeated calls can
// return the same one. A publication without an integer version never matches.
Received ServerProcess::published(const std::string& uri, std::int64_t version) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto it = published_.find(uri); it != published_.end()) {
            const json& params = it->second.message["params"];
            if (params.contains("version") && params["version"].is_number_integer() &&
                params["version"].get<std::int64_t>() >= version) {
                return it->second;
            }
        }
        if (ended_) return {};
        arrived_.wait(lock);
    }
}

// The strict comparison skips a publication that arrived at the very instant `after`.
Received ServerProcess::published_after(const std::string& uri, Clock::time_point after) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto it = published_.find(uri); it != published_.end() && it->second.arrived > after) return it->second;
        if (ended_) return {};
        arrived_.wait(lock);
    }
}

json ServerProcess::last_published(const std::string& uri) {
    std::lock_guard lock(mutex_);
    auto it = published_.find(uri);
    return it == published_.end() ? json(nullptr) : it->second.message["params"]["diagnostics"];
}

// strtol skips the spaces after the colon, so "VmRSS:    1234 kB" gives 1234. If the file cannot
// be read, or no line has the key, the result is -1.
long ServerProcess::status_kib(const std::string& key) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
}

double ServerProcess::cpu_ms() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the parenthesised command name; user and system time are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) ticks += std::strtod(field.c_str(), nullptr);
    }
    // Clock ticks become milliseconds: 250 ticks at 100 ticks per second give 2500 ms.
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Setting -1 makes a repeated call and the destructor skip the close.
void ServerProcess::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void ServerProcess::read_loop() {
    lsp::FrameReader frames(output_);
    for (;;) {
        auto body = frames.next_body();
        if (!body || !*body) break;
        const auto arrived = Clock::now();
        // 4 << 20 is 4,194,304 bytes. Above that, the callback drops every member whose key sits
        // at depth 3 or more.
        constexpr std::size_t shallow_above = 4 << 20;
        const json::parser_callback_t shallow = [](int depth, json::parse_event_t event, json&) {
            return !(event == json::parse_event_t::key && depth >= 3);
        };
        // Exceptions are off, so a malformed body decodes to a discarded value. That value is not
        // an object and is skipped just below.
        Received received{json::parse(**body, (*body)->size() > shallow_above ? shallow : nullptr, false),
                          (*body)->size(), arrived};
        const json& message = received.message;
        if (!message.is_object()) continue;
        std::lock_guard lock(mutex_);
        // A response has an integer id and no method. A request from the server has a method and
        // falls through, and it is ignored along with any other notification.
        if (message.contains("id") && !message.contains("method") && message["id"].is_number_integer()) {
            const int id = message["id"].get<int>();
            responses_[id] = std::move(received);
            arrived_.notify_all();
        } else if (message.value("method", "") == "textDocument/publishDiagnostics") {
            const std::string uri = message["params"]["uri"].get<std::string>();
            published_[uri] = std::move(received);
            arrived_.notify_all();
        }
    }
    // ended_ is set under the lock, and all waiters are woken so they return empty instead of
    // blocking forever.
    std::lock_guard lock(mutex_);
    ended_ = true;
    arrived_.notify_all();
}

}  // namespace vesk::bench
