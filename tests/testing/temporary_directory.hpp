// The temporary directory every test, benchmark and fuzz target makes its files in: a fresh
// directory "<prefix>-XXXXXX" under the system's temporary directory (TMPDIR, else /tmp), named by
// its canonical path so that paths below it compare equal to those the code canonicalises, and
// removed with everything in it when the object goes, directories made unreadable included.
#pragma once

#include <filesystem>
#include <string_view>

namespace vesk::test {

class TemporaryDirectory {
public:
    // Throws std::system_error when the directory cannot be made.
    explicit TemporaryDirectory(std::string_view prefix = "vesk-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

    // Writes a file below the directory (creating its directories) and returns its path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view content = {}) const;
    // Makes a directory below it (and those above it) and returns its path.
    std::filesystem::path make_directory(const std::filesystem::path& relative) const;
    // Makes a symbolic link to `target` below it (creating its directories) and returns its path.
    std::filesystem::path symlink(const std::filesystem::path& target, const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
};

// Writes `content` to `path` as it is, creating its directories and replacing what was there.
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace vesk::test
