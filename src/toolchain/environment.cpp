#include "toolchain/environment.hpp"

#include <cstdlib>
#include <utility>

namespace vesk::toolchain {

EnvLookup process_environment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

EnvLookup environment_from(std::map<std::string, std::string> variables) {
    return [table = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto found = table.find(name);
        if (found == table.end()) return std::nullopt;
        return found->second;
    };
}

std::vector<std::string> split_path_list(std::string_view list) {
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (true) {
        const std::size_t colon = list.find(':', at);
        if (colon == std::string_view::npos) {
            entries.emplace_back(list.substr(at));
            break;
        }
        entries.emplace_back(list.substr(at, colon - at));
        at = colon + 1;
    }
    return entries;
}

}  // namespace vesk::toolchain

#include "toolchain/process.hpp"

namespace vesk::toolchain {

void apply_minimal_environment(ChildCommand& command, const std::optional<EnvVar>& extra,
                               const EnvLookup& environment) {
    command.environment.clear();
    for (std::string_view name : passed_environment_variables) {
        if (auto value = environment(std::string(name))) {
            command.environment.push_back(EnvVar{std::string(name), std::move(*value)});
        }
    }
    if (extra) {
        std::erase_if(command.environment, [&](const EnvVar& variable) { return variable.name == extra->name; });
        command.environment.push_back(*extra);
    }
}

}  // namespace vesk::toolchain
