#include "toolchain/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace vesk::toolchain {

namespace {

// Closes a descriptor once, on every path out of `run_process`.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int* receive() { return &fd_; }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

std::error_code last_error() { return {errno, std::system_category()}; }

std::expected<void, std::error_code> open_pipe(Pipe& pipe) {
    std::array<int, 2> fds{-1, -1};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) return std::unexpected(last_error());
    *pipe.read.receive() = fds[0];
    *pipe.write.receive() = fds[1];
    return {};
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

// Waits for the child, retrying when a signal interrupts the wait. Absent when the status
// cannot be had (the child was reaped elsewhere).
std::optional<int> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    return status;
}

// Reads both pipes until both report end of file.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&out, &err};
    std::array<char, 65536> buffer{};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
    }
}

}  // namespace

std::string describe_wait_status(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        const int signal_number = WTERMSIG(wait_status);
        std::string text = "signal: " + std::to_string(signal_number);
        if (const char* name = ::sigabbrev_np(signal_number)) text += std::string(" (SIG") + name + ")";
        if (WCOREDUMP(wait_status)) text += " (core dumped)";
        return text;
    }
    return "unknown wait status: " + std::to_string(wait_status);
}

std::expected<ProcessOutput, std::error_code> run_process(const ChildCommand& command) {
    // A NUL byte cannot be passed to a program: it would silently cut the text short.
    const auto has_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    bool refused = has_nul(command.program.native());
    for (const std::string& argument : command.arguments) refused = refused || has_nul(argument);
    for (const EnvVar& variable : command.environment) {
        refused = refused || has_nul(variable.name) || has_nul(variable.value) ||
                  variable.name.find('=') != std::string::npos || variable.name.empty();
    }
    if (refused) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

    // Everything the child needs is prepared before it starts.
    std::vector<std::string> argument_storage;
    argument_storage.reserve(command.arguments.size() + 1);
    argument_storage.push_back(command.program.native());
    for (const std::string& argument : command.arguments) argument_storage.push_back(argument);
    std::vector<std::string> environment_storage;
    environment_storage.reserve(command.environment.size());
    for (const EnvVar& variable : command.environment) environment_storage.push_back(variable.name + "=" + variable.value);
    std::vector<char*> argv;
    for (std::string& argument : argument_storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment_storage) envp.push_back(entry.data());
    envp.push_back(nullptr);

    Pipe out;
    Pipe err;
    if (auto opened = open_pipe(out); !opened) return std::unexpected(opened.error());
    if (auto opened = open_pipe(err); !opened) return std::unexpected(opened.error());

    SpawnSetup setup;
    ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
    // The child starts with no blocked signals and the default SIGPIPE action, whatever
    // the server did with its own.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, command.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                      envp.data());
    out.write.reset();
    err.write.reset();
    if (started != 0) return std::unexpected(std::error_code(started, std::system_category()));

    ProcessOutput result;
    drain(out.read.get(), err.read.get(), result.stdout_bytes, result.stderr_bytes);
    out.read.reset();
    err.read.reset();
    if (const std::optional<int> status = wait_for(pid)) {
        result.status = describe_wait_status(*status);
        result.success = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    } else {
        result.status = "unknown exit status";
        result.success = false;
    }
    return result;
}

}  // namespace vesk::toolchain
