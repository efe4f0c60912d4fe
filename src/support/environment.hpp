// Reading environment variables: from the process, or from a fixed table in tests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::support {

// Looks a variable up; absent when it is not set. A set but empty variable is present.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment, read at the moment of each lookup.
EnvironmentLookup process_environment();

// A fixed table of variables (everything else unset).
EnvironmentLookup environment_from(std::map<std::string, std::string> variables);

// Splits a path list such as "PATH" at ":"; empty entries are kept (as empty texts).
std::vector<std::string> split_path_list(std::string_view list);

}  // namespace vesk::support
