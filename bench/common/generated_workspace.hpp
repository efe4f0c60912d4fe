// The generated workspace the benchmarks index: module files below a fresh temporary directory,
// removed with it. The root is "<directory>/workspace", module (package, module) is the file
// "modules/<name>.vkm" below it, written package by package, and "<directory>/bin" is an empty
// directory to serve as PATH (and HOME), so that no toolchain program runs unless a benchmark puts
// one there. The same layout always gives the same files, byte for byte, so runs compare.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temporary_directory.hpp"

namespace vesk::bench {

struct ModuleLayout {
    int packages = 0;
    int modules_per_package = 0;
    // The module's path (its file below "modules/", without ".vkm") and its text.
    std::function<std::string(int package, int module)> name;
    std::function<std::string(int package, int module)> text;
};

class GeneratedWorkspace {
public:
    // `prefix` names the temporary directory.
    GeneratedWorkspace(std::string_view prefix, const ModuleLayout& layout);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path bin() const { return directory_ / "bin"; }
    std::string root_uri() const { return "file://" + root_.string(); }
    // The module files in the order written.
    const std::vector<std::filesystem::path>& files() const { return files_; }
    std::size_t source_bytes() const { return source_bytes_; }

private:
    test::TemporaryDirectory directory_;
    std::filesystem::path root_;
    std::vector<std::filesystem::path> files_;
    std::size_t source_bytes_ = 0;
};

}  // namespace vesk::bench
