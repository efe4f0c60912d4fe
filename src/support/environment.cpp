/*
 * Builds environment lookups, one reading the live process environment and one over a fixed table,
 * and splits colon-separated path lists.
 */
#include "support/environment.hpp"

#include <cstdlib>
#include <utility>

namespace vesk::support {

EnvironmentLookup process_environment() {
    // getenv needs a NUL-terminated name, so the view is copied into a string first; the value is
    // read again at every call.
    return [](std::string_view name) -> std::optional<std::string> {
        const std::string key(name);
        const char* value = std::getenv(key.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

EnvironmentLookup environment_from(std::map<std::string, std::string> variables) {
    return [table = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = table.find(std::string(name));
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
        // Example: "a::b:" yields "a", "", "b" and a final ""; an empty list yields one empty
        // entry.
        entries.emplace_back(list.substr(at, colon - at));
        at = colon + 1;
    }
    return entries;
}

}  // namespace vesk::support
