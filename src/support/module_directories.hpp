// Where VeskScript modules are installed when nothing else says so. Toolchain discovery and the
// workspace's module search both start from these lists.
#pragma once

#include <filesystem>
#include <vector>

#include "support/environment.hpp"

namespace vesk::support {

// "$HOME/.vesk/modules" when "HOME" is set, then "/var/lib/vesk/modules"; not checked for
// existence.
std::vector<std::filesystem::path> default_installed_module_dirs(const EnvironmentLookup& environment);

// The module search directories used when none are configured: the entries of "VESKLIB", then
// the default installed-module directories, then "VESK_STDLIB"; not checked for existence and
// not de-duplicated.
std::vector<std::filesystem::path> default_module_roots(const EnvironmentLookup& environment);

}  // namespace vesk::support
