/*
 * Creates a uniquely named directory with mkdtemp and keeps its canonical path. write,
 * make_directory and symlink place entries below that path and create any missing parents. The
 * destructor first adds owner permissions to everything it can reach, then removes the whole tree,
 * reporting every error through std::error_code so it never throws.
 */
#include "testing/temporary_directory.hpp"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace vesk::test {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
    // mkdtemp fills in the trailing "XXXXXX" in place, so pattern ends up holding the real name.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary directory " + pattern);
    }
    // If the temporary directory lies behind a symlink, canonical resolves it, so paths below it
    // match those the code canonicalises.
    path_ = fs::canonical(pattern);
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code error;
    // Make everything removable again, including directories a test made unreadable.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // Permissions are added to a directory before increment descends into it, so a directory
        // made unreadable can still be entered. Symlinks are skipped because permissions would
        // follow them to their targets.
        if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, error);
}

fs::path TemporaryDirectory::write(const fs::path& relative, std::string_view content) const {
    const fs::path path = path_ / relative;
    write_file(path, content);
    return path;
}

fs::path TemporaryDirectory::make_directory(const fs::path& relative) const {
    const fs::path path = path_ / relative;
    fs::create_directories(path);
    return path;
}

fs::path TemporaryDirectory::symlink(const fs::path& target, const fs::path& relative) const {
    const fs::path path = path_ / relative;
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);
    return path;
}

void write_file(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    // binary prevents newline translation, and trunc replaces any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace vesk::test
