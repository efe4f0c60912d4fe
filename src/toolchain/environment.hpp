// The minimal environment that every child process of the toolchain gets. Reading variables is
// support::EnvironmentLookup.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "support/environment.hpp"

namespace vesk::toolchain {

// One variable for a child process.
struct EnvVar {
    std::string name;
    std::string value;
    bool operator==(const EnvVar&) const = default;
};

// The only variables of the server that reach a child process, in the order they are copied.
// The list also names those that a Windows host would need.
inline constexpr std::array<std::string_view, 16> passed_environment_variables = {
    "APPDATA", "COMSPEC", "HOME",       "LANG", "LC_ALL", "LOCALAPPDATA", "PATH",        "PATHEXT",
    "PERL5LIB", "SystemRoot", "TEMP", "TMP", "TMPDIR", "USERPROFILE", "VESK_STDLIB", "VESKLIB"};

struct ChildCommand;

// Replaces the child's environment by the variables of `passed_environment_variables` that
// are set in `environment` (in that order), then sets `extra` last so that it wins.
void apply_minimal_environment(ChildCommand& command, const std::optional<EnvVar>& extra,
                               const support::EnvironmentLookup& environment = support::process_environment());

}  // namespace vesk::toolchain
