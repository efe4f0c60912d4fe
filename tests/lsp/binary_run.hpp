// Runs the real binary as a child process: once with arguments, standard input, working directory
// and program search path as given, capturing standard output, standard error and the exit
// status; or as a language server driven message by message (`ServerProcess`).
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::lsp::testing {

struct ProcessRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// Runs the server with `args`, feeding `input`. With `keep_input_open`, standard input stays open
// until the process has exited, as an editor that is still running would keep it.
// The program search path holds only `path_variable`, so the toolchain is exactly what the test
// puts there (nothing by default).
inline ProcessRun run(std::vector<std::string> args, const std::string& input, bool keep_input_open = false,
        const std::filesystem::path& cwd = {}, const std::string& path_variable = "/nonexistent-vesk-test-dir") {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::setenv("PATH", path_variable.c_str(), 1);
        std::vector<char*> argv;
        std::string binary = VESK_LSP_BINARY;
        argv.push_back(binary.data());
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    std::thread feeder([&] {
        std::string_view rest = input;
        while (!rest.empty()) {
            ssize_t written = ::write(in[1], rest.data(), rest.size());
            if (written <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        if (!keep_input_open) {
            ::close(in[1]);
            in[1] = -1;
        }
    });
    ProcessRun result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_streams = 2;
    while (open_streams > 0) {
        if (::poll(fds, 2, 60000) <= 0) break;  // a hung server fails the test instead of blocking it
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(count));
            }
        }
    }
    if (open_streams > 0) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    feeder.join();
    if (in[1] >= 0) ::close(in[1]);
    for (auto& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// `vesk-lsp --stdio` over pipes, driven message by message as an editor drives it. The program
// search path holds only `path_variable`; HOME is `home`; the working directory is `cwd` when
// given. A server that has not ended when this goes is killed.
class ServerProcess {
public:
    using json = nlohmann::json;
    using Clock = std::chrono::steady_clock;

    ServerProcess(const std::string& path_variable, const std::filesystem::path& home,
                  const std::filesystem::path& cwd = {}) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
            ::setenv("PATH", path_variable.c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            ::execl(VESK_LSP_BINARY, VESK_LSP_BINARY, "--stdio", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ServerProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        close_input();
        if (output_ >= 0) ::close(output_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Frames and writes one message ("jsonrpc" is added).
    void send(json body) {
        body["jsonrpc"] = "2.0";
        const std::string text = body.dump();
        const std::string framed = "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
        for (std::string_view rest = framed; !rest.empty();) {
            const ssize_t written = ::write(input_, rest.data(), rest.size());
            if (written <= 0) return;
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void close_input() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // Stops reading what the server writes, as a client that went away.
    void close_output() {
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }

    // Reads until a message not looked at by an earlier call satisfies `wanted` (30 s at most);
    // null when none came. Each message is looked at once, whichever call reads it.
    template <typename Wanted>
    json until(Wanted wanted) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            while (looked_at_ < messages_.size()) {
                const json& message = messages_[looked_at_++];
                if (wanted(message)) return message;
            }
            if (Clock::now() > deadline || !read_more(deadline)) return nullptr;
        }
    }

    // The response to `id`, among everything read so far or still to come; null after 30 s.
    json response(const json& id) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            for (const json& message : messages_) {
                if (!message.contains("method") && message.value("id", json()) == id) return message;
            }
            if (Clock::now() > deadline || !read_more(deadline)) return nullptr;
        }
    }

    // The ids of the responses read so far, in arrival order.
    std::vector<json> response_ids() const {
        std::vector<json> ids;
        for (const json& message : messages_) {
            if (!message.contains("method")) ids.push_back(message["id"]);
        }
        return ids;
    }

    void signal(int number) const { ::kill(pid_, number); }

    // How the process ended ("exit 0", "signal 15"); "running" when it had not within 30 s.
    std::string wait_for_end() {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!status_ && Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!status_) return "running";
        if (WIFEXITED(*status_)) return "exit " + std::to_string(WEXITSTATUS(*status_));
        return "signal " + std::to_string(WTERMSIG(*status_));
    }

private:
    // Reads what has arrived (waiting until `deadline` for something) and splits off every
    // complete message; false at end of output or when nothing came.
    bool read_more(Clock::time_point deadline) {
        pollfd fd{output_, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (::poll(&fd, 1, static_cast<int>(std::max<long long>(wait, 0))) <= 0) return false;
        char buffer[65536];
        const ssize_t count = ::read(output_, buffer, sizeof buffer);
        if (count <= 0) return false;
        buffer_.append(buffer, static_cast<std::size_t>(count));
        for (;;) {
            const auto header_end = buffer_.find("\r\n\r\n");
            if (header_end == std::string::npos) break;
            const auto length = std::stoul(buffer_.substr(16, header_end - 16));
            if (buffer_.size() < header_end + 4 + length) break;
            messages_.push_back(json::parse(buffer_.substr(header_end + 4, length)));
            buffer_.erase(0, header_end + 4 + length);
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<int> status_;
    std::string buffer_;
    std::vector<json> messages_;
    std::size_t looked_at_ = 0;  // messages already offered to `until`
};

}  // namespace vesk::lsp::testing
