#include "toolchain/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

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
    int release() { return std::exchange(fd_, -1); }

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

// The process groups of the children running right now, for `kill_running_children`. Lock-free
// slots, so that a signal handler may read them; a run that finds no free slot is simply not
// listed (the server runs one child at a time).
std::array<std::atomic<pid_t>, 16> running_groups{};

// A guardian for one run's process group: a shell that leads the group the child then joins,
// ignores the signals a group is ended with and waits on a pipe that only this process writes to.
// When the pipe closes, because the run is over or because this process has gone, however it
// ended (KILL included), it kills the whole group, itself with it. Running no code of ours, it is
// started the way the child is; without a shell the child leads a group of its own, unguarded.
class GroupGuardian {
public:
    GroupGuardian() {
        Pipe lifeline;
        if (!open_pipe(lifeline)) return;
        SpawnSetup setup;
        ::posix_spawn_file_actions_adddup2(&setup.actions, lifeline.read.get(), STDIN_FILENO);
        ::posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        sigset_t no_signals;
        sigemptyset(&no_signals);
        ::posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
        ::posix_spawnattr_setpgroup(&setup.attributes, 0);
        ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
        std::array<char*, 4> argv{const_cast<char*>("sh"), const_cast<char*>("-c"),
                                  const_cast<char*>("trap '' TERM INT HUP QUIT; read line; kill -s KILL 0"), nullptr};
        std::array<char*, 1> envp{nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attributes, argv.data(), envp.data()) != 0) return;
        pid_ = pid;
        *lifeline_.receive() = lifeline.write.release();
    }
    GroupGuardian(const GroupGuardian&) = delete;
    GroupGuardian& operator=(const GroupGuardian&) = delete;
    ~GroupGuardian() {
        if (pid_ <= 0) return;
        lifeline_.reset();
        ::kill(-pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The group for the child to join; 0 (a group of its own) without a guardian. Until the
    // guardian is reaped, its id names no other group.
    pid_t group() const { return pid_ > 0 ? pid_ : 0; }

private:
    pid_t pid_ = -1;
    Descriptor lifeline_;
};

// Lists a child's group for the life of its run, and, on every way out of `run_process`, an
// exception included, ends what is left of the group and reaps the child.
class RunningGroup {
public:
    RunningGroup(pid_t pid, pid_t group) : pid_(pid), group_(group) {
        for (auto& slot : running_groups) {
            pid_t empty = 0;
            if (slot.compare_exchange_strong(empty, group_)) {
                slot_ = &slot;
                break;
            }
        }
    }
    RunningGroup(const RunningGroup&) = delete;
    RunningGroup& operator=(const RunningGroup&) = delete;
    ~RunningGroup() {
        if (reaped_) return;
        ::kill(-group_, SIGKILL);
        (void)reap();
    }

    // Unlists the group and waits for the child: absent when its status cannot be had. The
    // group is unlisted first, since once the child is reaped its id may name another process.
    std::optional<int> reap() {
        if (slot_ != nullptr) slot_->store(0);
        slot_ = nullptr;
        reaped_ = true;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) return std::nullopt;
        }
        return status;
    }

private:
    pid_t pid_;
    pid_t group_;
    std::atomic<pid_t>* slot_ = nullptr;
    bool reaped_ = false;
};

// Whether the child has exited, without reaping it: until it is reaped, its id stays the id of
// its group, so the group can still be signalled safely.
bool has_exited(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
    return info.si_pid != 0;
}

using Clock = std::chrono::steady_clock;

int poll_timeout(Clock::duration wait) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return static_cast<int>(std::clamp<long long>(milliseconds, 0, 60'000));
}

// Waits up to `wait` for the child to exit: on its descriptor when there is one, else by
// looking every few milliseconds.
bool wait_for_exit(pid_t pid, int exit_fd, Clock::duration wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        if (has_exited(pid)) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        if (exit_fd >= 0) {
            pollfd fd{exit_fd, POLLIN, 0};
            ::poll(&fd, 1, poll_timeout(deadline - now));
        } else {
            ::poll(nullptr, 0, std::min(5, poll_timeout(deadline - now)));
        }
    }
}

// Ends the child's whole group: TERM, up to `grace` for the child to go, then KILL for whatever
// is left (a child that ignores TERM, children it started).
void end_group(pid_t pid, pid_t group, int exit_fd, bool exited, std::chrono::milliseconds grace) {
    if (!exited) {
        ::kill(-group, SIGTERM);
        wait_for_exit(pid, exit_fd, grace);
    }
    ::kill(-group, SIGKILL);
}

// Reads both pipes until both report end of file and the child has exited, or until a limit is
// reached. Once the child has exited, the rest of its group is ended, so that nothing it left
// behind keeps the pipes open, and what is left in the pipes is read to their end, for at least
// the grace past that moment even when the time limit falls earlier. Output is complete only at
// the end of both pipes: a run that stops before then has not exited as far as its caller knows.
RunEnd drain(pid_t pid, pid_t group, int exit_fd, int out_fd, int err_fd, const RunLimits& limits,
             ProcessOutput& result) {
    enum { out_slot, err_slot, exit_slot };
    std::array<pollfd, 3> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}, pollfd{exit_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.stdout_bytes, &result.stderr_bytes};
    std::array<char, 65536> buffer{};
    int open_count = 2;
    bool exited = false;
    auto deadline = Clock::now() + limits.time_limit;
    auto next_check = Clock::now() + limits.check_interval;
    while (open_count > 0 || !exited) {
        const auto now = Clock::now();
        if (now >= deadline) return RunEnd::TimedOut;
        if (limits.interruption != nullptr && now >= next_check) {
            if (limits.interruption->stop_requested()) return RunEnd::Interrupted;
            next_check = Clock::now() + limits.check_interval;
        }
        auto wait = deadline - now;
        if (limits.interruption != nullptr) wait = std::min<Clock::duration>(wait, next_check - now);
        // Without a descriptor for the child's exit, look for it every few milliseconds.
        if (!exited && fds[exit_slot].fd < 0) wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(5));
        // A failed poll is tried again: the deadline still bounds the wait.
        if (::poll(fds.data(), fds.size(), poll_timeout(wait)) < 0) continue;
        for (std::size_t i = out_slot; i <= err_slot; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                if (sinks[i]->size() + static_cast<std::size_t>(count) > limits.output_limit) {
                    result.stderr_too_large = i == err_slot;
                    return RunEnd::OutputTooLarge;
                }
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
        if (!exited && (fds[exit_slot].fd >= 0 ? fds[exit_slot].revents != 0 : has_exited(pid))) {
            exited = true;
            fds[exit_slot].fd = -1;
            ::kill(-group, SIGKILL);
            deadline = std::max(deadline, Clock::now() + limits.grace);
        }
    }
    return RunEnd::Exited;
}

std::atomic<std::terminate_handler> previous_terminate{nullptr};

extern "C" void kill_children_and_reraise(int signal_number) {
    kill_running_children();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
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

std::expected<ProcessOutput, std::error_code> run_process(const ChildCommand& command, const RunLimits& limits) {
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
    // A group apart from ours, so that the child and everything it starts can be ended together:
    // the guardian's, started first so that the group is guarded from the child's first
    // instruction on.
    const GroupGuardian guardian;
    ::posix_spawnattr_setpgroup(&setup.attributes, guardian.group());
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, command.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                      envp.data());
    out.write.reset();
    err.write.reset();
    if (started != 0) return std::unexpected(std::error_code(started, std::system_category()));

    const pid_t group_id = guardian.group() > 0 ? guardian.group() : pid;
    RunningGroup group(pid, group_id);
    // Readable once the child has exited; without it (an old kernel) the exit is looked for.
    Descriptor exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    ProcessOutput result;
    result.end = drain(pid, group_id, exit_fd.get(), out.read.get(), err.read.get(), limits, result);
    out.read.reset();
    err.read.reset();
    const bool exited = has_exited(pid);
    if (result.end != RunEnd::Exited || !exited) end_group(pid, group_id, exit_fd.get(), exited, limits.grace);
    if (const std::optional<int> status = group.reap()) {
        result.status = describe_wait_status(*status);
        result.success = result.end == RunEnd::Exited && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    } else {
        result.status = "unknown exit status";
        result.success = false;
    }
    return result;
}

void kill_running_children() noexcept {
    for (auto& slot : running_groups) {
        if (const pid_t group = slot.load(); group > 0) ::kill(-group, SIGKILL);
    }
}

void kill_running_children_when_ended() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = kill_children_and_reraise;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
    previous_terminate = std::set_terminate([] {
        kill_running_children();
        if (const std::terminate_handler previous = previous_terminate.load()) previous();
        std::abort();
    });
}

std::size_t max_argument_bytes() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return static_cast<std::size_t>(page > 0 ? page : 4096) * 32 - 1;
}

}  // namespace vesk::toolchain
