// A temporary directory for one test: a workspace root with helpers to write files and name them
// by URI, and a bin directory that is the whole PATH (and HOME), so that the toolchain the server
// discovers is exactly the stand-ins the test installs there.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "testing/temporary_directory.hpp"

namespace vesk::lsp::testing {

class TestWorkspace {
public:
    explicit TestWorkspace(std::string_view name) : base_("vesk-lsp-" + std::string(name)) {
        base_.make_directory("workspace");
        base_.make_directory("bin");
        ::setenv("PATH", bin().c_str(), 1);
        ::setenv("HOME", bin().c_str(), 1);
        ::unsetenv("VESK_STDLIB");
        ::unsetenv("VESKLIB");
    }

    std::filesystem::path root() const { return base_ / "workspace"; }
    std::filesystem::path bin() const { return base_ / "bin"; }
    std::string root_uri() const { return "file://" + root().string(); }
    std::string uri(std::string_view relative) const { return root_uri() + "/" + std::string(relative); }

    // Writes a file below the root, creating its directories.
    void write(std::string_view relative, std::string_view text) const { vesk::test::write_file(root() / relative, text); }

    // Copies toolchain stand-ins (and the recording helper they share) into the bin directory.
    void install_stand_ins(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            std::filesystem::copy_file(std::filesystem::path(VESK_TOOLCHAIN_FAKES_DIR) / name, bin() / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

private:
    vesk::test::TemporaryDirectory base_;
};

}  // namespace vesk::lsp::testing
