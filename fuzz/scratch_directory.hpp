// An empty directory of the fuzz target's own under TMPDIR (or /tmp), removed with everything in
// it when the process exits.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/temporary_directory.hpp"

namespace vesk::fuzz {

inline std::filesystem::path make_scratch_directory(const std::string& prefix) {
  static std::vector<std::unique_ptr<test::TemporaryDirectory>> made;
  made.push_back(std::make_unique<test::TemporaryDirectory>(prefix));
  return made.back()->path();
}

}  // namespace vesk::fuzz
