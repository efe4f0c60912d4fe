/*
 * Reads the server's settings from a JSON object and later anchors them at the workspace roots;
 * each key is accepted in camelCase or snake_case. settings_from_object (directly or through
 * settings_from_initialize) yields a RawServerSettings in which a missing or invalid value stays
 * unset. resolve then builds a ServerSettings that keeps the defaults for anything unset. The four
 * time limits are driven by the shared time_limit_keys table, so parsing, key detection and
 * resolution all walk the same entries. Path lists stay free of duplicates through append_unique,
 * which compares paths component-wise.
 */
#include "lsp/server/settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "support/paths.hpp"

namespace vesk::lsp {

namespace {

// The camelCase spelling wins when both are present. A non-object gives null, so callers may pass
// any JSON value.
const json* lookup(const json& object, const char* camel, const char* snake) {
    if (!object.is_object()) return nullptr;
    if (auto found = object.find(camel); found != object.end()) return &*found;
    if (auto found = object.find(snake); found != object.end()) return &*found;
    return nullptr;
}

// contains is checked first, so a missing path gives null instead of reaching at.
const json* pointer(const json& value, const char* where) {
    json::json_pointer ptr(where);
    if (!value.contains(ptr)) return nullptr;
    return &value.at(ptr);
}

// One row per time-limit setting: its two key spellings, the raw optional that parsing fills, and
// the ToolLimits field that resolve copies it into.
struct TimeLimitKey {
    const char* camel;
    const char* snake;
    std::optional<std::chrono::milliseconds> RawTimeLimits::*raw;
    std::chrono::milliseconds toolchain::ToolLimits::*limit;
};

constexpr std::array<TimeLimitKey, 4> time_limit_keys = {{
    {"runtimeParserTimeout", "runtime_parser_timeout", &RawTimeLimits::runtime_parser, &toolchain::ToolLimits::runtime_parser},
    {"documentationTimeout", "documentation_timeout", &RawTimeLimits::documentation, &toolchain::ToolLimits::documentation},
    {"formatterTimeout", "formatter_timeout", &RawTimeLimits::formatter, &toolchain::ToolLimits::formatter},
    {"commandTimeout", "command_timeout", &RawTimeLimits::commands, &toolchain::ToolLimits::commands},
}};

// A number of seconds, above zero and at most a day, as whole milliseconds (at least one).
std::optional<std::chrono::milliseconds> time_limit_value(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double seconds = value.get<double>();
    // The negated comparison rejects zero, negatives and NaN alike.
    if (!(seconds > 0.0) || seconds > 86400.0) return std::nullopt;
    // 2.5 gives 2500 ms; 0.0004 rounds to 0 and is raised to 1 ms.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000.0)));
}

// A positive number of MiB, at most `max_file_size_setting_mib`, as bytes.
std::optional<std::uint64_t> file_size_value(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double mib = value.get<double>();
    // The same rejection of zero, negatives and NaN; the upper bound is 4096 MiB, which is
    // 4294967296 bytes.
    if (!(mib > 0.0) || mib > max_file_size_setting_mib) return std::nullopt;
    // 1.5 MiB gives 1572864 bytes; a tiny positive value that rounds to 0 is raised to 1 byte.
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(mib * 1024.0 * 1024.0)));
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) { return support::paths_equal(a, b); }

void append_unique(Paths& paths, const std::filesystem::path& path) {
    // A linear scan: the first spelling of a path is kept and insertion order is preserved.
    if (std::none_of(paths.begin(), paths.end(), [&](const auto& known) { return same_path(known, path); })) {
        paths.push_back(path);
    }
}

// No input fails here. Non-string root entries are skipped, and a time limit or file size that is
// present but invalid leaves its field unset.
RawServerSettings RawServerSettings::settings_from_object(const json& object) {
    RawServerSettings raw;
    if (const json* roots = lookup(object, "moduleRoots", "module_roots"); roots && roots->is_array()) {
        for (const auto& entry : *roots) {
            if (entry.is_string()) raw.module_roots.push_back(entry.get<std::string>());
        }
    }
    if (const json* flag = lookup(object, "runtimeParserDiagnostics", "runtime_parser_diagnostics");
        flag && flag->is_boolean()) {
        raw.runtime_parser_diagnostics = flag->get<bool>();
    }
    for (const TimeLimitKey& key : time_limit_keys) {
        if (const json* value = lookup(object, key.camel, key.snake)) raw.time_limits.*key.raw = time_limit_value(*value);
    }
    if (const json* value = lookup(object, "maxFileSize", "max_file_size")) raw.max_file_bytes = file_size_value(*value);
    return raw;
}

// Only the presence of a key counts, so a recognised key with an invalid value still gives true.
bool RawServerSettings::has_known_key(const json& object) {
    if (!object.is_object()) return false;
    for (const char* key : {"moduleRoots", "module_roots", "runtimeParserDiagnostics", "runtime_parser_diagnostics",
                            "maxFileSize", "max_file_size"}) {
        if (object.contains(key)) return true;
    }
    return std::any_of(time_limit_keys.begin(), time_limit_keys.end(),
                       [&](const TimeLimitKey& key) { return object.contains(key.camel) || object.contains(key.snake); });
}

// Relative module roots are joined to the first of `roots`; with no roots they stay relative. For
// example, "lib" with roots {"/w"} becomes "/w/lib" and then collapses with an explicit "/w/lib".
ServerSettings RawServerSettings::resolve(const Paths& roots) const {
    ServerSettings settings;
    for (const auto& text : module_roots) {
        std::filesystem::path path(text);
        if (path.is_relative() && !roots.empty()) path = roots.front() / path;
        append_unique(settings.module_roots, path);
    }
    // Runtime parser diagnostics default to on when the client gave no valid boolean.
    settings.runtime_parser_diagnostics = runtime_parser_diagnostics.value_or(true);
    for (const TimeLimitKey& key : time_limit_keys) {
        // Only the limits the client set override the defaults in tool_limits.
        if (const auto& limit = time_limits.*key.raw) settings.tool_limits.*key.limit = *limit;
    }
    if (max_file_bytes) settings.max_file_bytes = *max_file_bytes;
    return settings;
}

// The first pointer that leads to an object wins. If "/initializationOptions/vesk" exists but is
// not an object, the nested settings path is still tried.
RawServerSettings settings_from_initialize(const json& params) {
    for (const char* where : {"/initializationOptions/vesk", "/initializationOptions/settings/vesk"}) {
        if (const json* found = pointer(params, where); found && found->is_object()) {
            return RawServerSettings::settings_from_object(*found);
        }
    }
    return {};
}

Paths normalize_roots(Paths roots) {
    // If the current directory cannot be read, the result stays empty.
    if (roots.empty()) {
        std::error_code error;
        auto current = std::filesystem::current_path(error);
        if (!error) roots.push_back(current);
        return roots;
    }
    support::sort_and_deduplicate_paths(roots);
    return roots;
}

Paths configured_module_roots(const ServerSettings& settings, const toolchain::Toolchain& toolchain) {
    Paths roots;
    // List order sets precedence: a toolchain path equal to an earlier settings root is dropped,
    // not added again.
    for (const auto* list : {&settings.module_roots, &toolchain.module_search_paths, &toolchain.installed_module_dirs}) {
        for (const auto& path : *list) append_unique(roots, path);
    }
    return roots;
}

}  // namespace vesk::lsp
