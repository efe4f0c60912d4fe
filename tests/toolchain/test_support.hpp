// Helpers for the toolchain tests: a scratch directory, installing the stand-in programs
// into it, reading what they recorded, and setting process variables for one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/temporary_directory.hpp"

namespace vesk::toolchain::testing {

namespace fs = std::filesystem;

inline const fs::path fakes_dir = VESK_TOOLCHAIN_FAKES_DIR;

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir : public vesk::test::TemporaryDirectory {
public:
    ScratchDir() : TemporaryDirectory("vesk-toolchain-test") {}
};

inline void write_file(const fs::path& path, std::string_view bytes, fs::perms perms = fs::perms::owner_read |
                                                                                       fs::perms::owner_write) {
    vesk::test::write_file(path, bytes);
    fs::permissions(path, perms);
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

constexpr fs::perms executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;

// Copies the named stand-in (and the recording helper it sources) into `dir`.
inline fs::path install_fake(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    fs::copy_file(fakes_dir / "record.bash", dir / "record.bash", fs::copy_options::overwrite_existing);
    fs::copy_file(fakes_dir / name, dir / name, fs::copy_options::overwrite_existing);
    fs::permissions(dir / name, executable);
    return dir / name;
}

// Makes an installed stand-in print `out` and `err` and exit with `status`.
inline void script_fake(const fs::path& program, int status, std::string_view out = "", std::string_view err = "") {
    write_file(program.string() + ".stdout", out);
    write_file(program.string() + ".stderr", err);
    write_file(program.string() + ".status", std::to_string(status));
}

// Writes an ad-hoc bash program.
inline fs::path write_script(const fs::path& path, std::string_view body) {
    write_file(path, "#!/bin/bash\n" + std::string(body) + "\n", executable);
    return path;
}

inline std::vector<std::string> split_nul(const std::string& bytes) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\0', at);
        parts.push_back(bytes.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

// The arguments a stand-in received (without the program name), absent when it never ran.
inline std::optional<std::vector<std::string>> recorded_arguments(const fs::path& program) {
    const fs::path record = program.string() + ".args";
    if (!fs::exists(record)) return std::nullopt;
    return split_nul(read_file(record));
}

// The environment a stand-in received, as a list of "NAME=value" in the order given.
inline std::vector<std::string> recorded_environment(const fs::path& program) {
    return split_nul(read_file(program.string() + ".env"));
}

// Sets (or unsets) a process variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { apply(old_); }

private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace vesk::toolchain::testing
