// A directory tree for one analysis test: the shared temporary directory, with its path named as
// the analysis names a workspace root.
#pragma once

#include <filesystem>

#include "testing/temporary_directory.hpp"

namespace vesk::test {

class TempTree : public TemporaryDirectory {
public:
    const std::filesystem::path& root() const { return path(); }
};

}  // namespace vesk::test
