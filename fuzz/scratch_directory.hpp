// An empty directory of the fuzz target's own under TMPDIR (or /tmp), removed with everything in
// it when the process exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vesk::fuzz {

inline std::filesystem::path make_scratch_directory(const std::string& prefix) {
  static std::vector<std::filesystem::path> made;
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
  if (error || ::mkdtemp(pattern.data()) == nullptr) std::abort();
  if (made.empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const auto& directory : made) std::filesystem::remove_all(directory, ignored);
    });
  }
  made.push_back(std::filesystem::canonical(pattern));
  return made.back();
}

}  // namespace vesk::fuzz
