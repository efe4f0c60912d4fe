// The processes a misbehaving toolchain stand-in started (tests/toolchain/fakes/record.bash lists
// them in "NAME.pids"), and whether any of them is still there.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vesk::testing {

// Makes the installed stand-in misbehave: "sleep", "ignore-term", "grandchild" or "flood".
inline void make_misbehave(const std::filesystem::path& program, const std::string& how) {
    std::ofstream(program.string() + ".misbehave") << how << '\n';
}

inline void stop_misbehaving(const std::filesystem::path& program) {
    std::filesystem::remove(program.string() + ".misbehave");
}

inline std::vector<pid_t> stand_in_pids(const std::filesystem::path& program) {
    std::vector<pid_t> pids;
    std::ifstream in(program.string() + ".pids");
    for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

// Whether the process still runs, or is a zombie this process has not reaped. A zombie whose
// parent is another process (an orphan that an init which does not reap holds) is gone.
inline bool process_remains(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 1));
    char state = '?';
    long parent = 0;
    fields >> state >> parent;
    if (state == 'Z' || state == 'X') return parent == ::getpid();
    return true;
}

// The stand-in's processes that remain, after giving a killed process a moment (`patience`) to go.
inline std::vector<pid_t> remaining_stand_in_processes(const std::filesystem::path& program,
                                                       std::chrono::milliseconds patience = std::chrono::seconds(2)) {
    std::vector<pid_t> remaining;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    do {
        remaining.clear();
        for (pid_t pid : stand_in_pids(program)) {
            if (process_remains(pid)) remaining.push_back(pid);
        }
        if (remaining.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return remaining;
}

}  // namespace vesk::testing
