// Environment variables: reading them (from the process or from a table, for tests) and
// building the minimal environment that every child process of the toolchain gets.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::toolchain {

// One variable for a child process.
struct EnvVar {
    std::string name;
    std::string value;
    bool operator==(const EnvVar&) const = default;
};

// Looks a variable up; absent when it is not set. A set but empty variable is present.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The server's own process environment, read at the moment of each lookup.
EnvLookup process_environment();

// A fixed table of variables (everything else unset).
EnvLookup environment_from(std::map<std::string, std::string> variables);

// The only variables of the server that reach a child process, in the order they are copied.
// The list also names those that a Windows host would need.
inline constexpr std::array<std::string_view, 16> passed_environment_variables = {
    "APPDATA", "COMSPEC", "HOME",       "LANG", "LC_ALL", "LOCALAPPDATA", "PATH",        "PATHEXT",
    "PERL5LIB", "SystemRoot", "TEMP", "TMP", "TMPDIR", "USERPROFILE", "VESK_STDLIB", "VESKLIB"};

// Splits a path list such as "PATH" at ":"; empty entries are kept (as empty texts).
std::vector<std::string> split_path_list(std::string_view list);

}  // namespace vesk::toolchain

namespace vesk::toolchain {
struct ChildCommand;

// Replaces the child's environment by the variables of `passed_environment_variables` that
// are set in `environment` (in that order), then sets `extra` last so that it wins.
void apply_minimal_environment(ChildCommand& command, const std::optional<EnvVar>& extra,
                               const EnvLookup& environment = process_environment());
}  // namespace vesk::toolchain
