// Runs the real binary as a child process: arguments, standard input, working directory and
// program search path as given; standard output, standard error and the exit status captured.
#pragma once

#include <filesystem>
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

}  // namespace vesk::lsp::testing
