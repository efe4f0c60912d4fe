// A temporary directory for one test: a workspace root with helpers to write files and name them
// by URI, and a bin directory that is the whole PATH (and HOME), so that the toolchain the server
// discovers is exactly the stand-ins the test installs there.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vesk::lsp::testing {

class TestWorkspace {
public:
    explicit TestWorkspace(std::string_view name) {
        namespace fs = std::filesystem;
        base_ = fs::temp_directory_path() / ("vesk-lsp-" + std::string(name) + "-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "workspace");
        fs::create_directories(base_ / "bin");
        base_ = fs::canonical(base_);
        ::setenv("PATH", bin().c_str(), 1);
        ::setenv("HOME", bin().c_str(), 1);
        ::unsetenv("VESK_STDLIB");
        ::unsetenv("VESKLIB");
    }
    ~TestWorkspace() {
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
    TestWorkspace(const TestWorkspace&) = delete;
    TestWorkspace& operator=(const TestWorkspace&) = delete;

    std::filesystem::path root() const { return base_ / "workspace"; }
    std::filesystem::path bin() const { return base_ / "bin"; }
    std::string root_uri() const { return "file://" + root().string(); }
    std::string uri(std::string_view relative) const { return root_uri() + "/" + std::string(relative); }

    // Writes a file below the root, creating its directories.
    void write(std::string_view relative, std::string_view text) const {
        const auto path = root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Copies toolchain stand-ins (and the recording helper they share) into the bin directory.
    void install_stand_ins(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            std::filesystem::copy_file(std::filesystem::path(VESK_TOOLCHAIN_FAKES_DIR) / name, bin() / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

private:
    std::filesystem::path base_;
};

}  // namespace vesk::lsp::testing
