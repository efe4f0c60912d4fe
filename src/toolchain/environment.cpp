/*
 * Gives a child command an environment built only from the names in passed_environment_variables
 * that are set, plus one optional extra variable.
 */
#include "toolchain/environment.hpp"

#include "toolchain/process.hpp"

namespace vesk::toolchain {

void apply_minimal_environment(ChildCommand& command, const std::optional<EnvVar>& extra,
                               const support::EnvironmentLookup& environment) {
    // Clearing first drops everything the command held before, so only the variables below reach
    // the child.
    command.environment.clear();
    for (std::string_view name : passed_environment_variables) {
        if (auto value = environment(name)) {
            command.environment.push_back(EnvVar{std::string(name), std::move(*value)});
        }
    }
    if (extra) {
        // Removing any same-named entry first leaves the extra as the only variable of its name,
        // so it replaces a copied value.
        std::erase_if(command.environment, [&](const EnvVar& variable) { return variable.name == extra->name; });
        command.environment.push_back(*extra);
    }
}

}  // namespace vesk::toolchain
