/*
 * Reads the server settings out of JSON objects, taking each key in camelCase or snake_case, and
 * anchors them at the workspace roots. settings_from_initialize picks the object from the
 * initialize parameters, settings_from_object keeps only values of the expected type, and resolve
 * turns the raw texts into paths. append_unique keeps the first of equal paths, so list order
 * decides which spelling survives.
 */
#include "lsp/settings.hpp"

#include <algorithm>

#include "support/paths.hpp"

namespace vesk::lsp {

namespace {

// When both spellings are present the camelCase one wins; a non-object yields null.
const json* lookup(const json& object, const char* camel, const char* snake) {
    if (!object.is_object()) return nullptr;
    if (auto found = object.find(camel); found != object.end()) return &*found;
    if (auto found = object.find(snake); found != object.end()) return &*found;
    return nullptr;
}

// A missing step anywhere along the pointer makes contains false, so no exception escapes.
const json* pointer(const json& value, const char* where) {
    json::json_pointer ptr(where);
    if (!value.contains(ptr)) return nullptr;
    return &value.at(ptr);
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) { return support::paths_equal(a, b); }

void append_unique(Paths& paths, const std::filesystem::path& path) {
    if (std::none_of(paths.begin(), paths.end(), [&](const auto& known) { return same_path(known, path); })) {
        paths.push_back(path);
    }
}

RawServerSettings RawServerSettings::settings_from_object(const json& object) {
    RawServerSettings raw;
    // A non-array value leaves the list empty, and non-string entries are skipped.
    if (const json* roots = lookup(object, "moduleRoots", "module_roots"); roots && roots->is_array()) {
        for (const auto& entry : *roots) {
            if (entry.is_string()) raw.module_roots.push_back(entry.get<std::string>());
        }
    }
    // A non-boolean leaves the optional empty, so resolve falls back to true.
    if (const json* flag = lookup(object, "runtimeParserDiagnostics", "runtime_parser_diagnostics");
        flag && flag->is_boolean()) {
        raw.runtime_parser_diagnostics = flag->get<bool>();
    }
    return raw;
}

bool RawServerSettings::has_known_key(const json& object) {
    if (!object.is_object()) return false;
    for (const char* key : {"moduleRoots", "module_roots", "runtimeParserDiagnostics", "runtime_parser_diagnostics"}) {
        if (object.contains(key)) return true;
    }
    return false;
}

ServerSettings RawServerSettings::resolve(const Paths& roots) const {
    ServerSettings settings;
    for (const auto& text : module_roots) {
        std::filesystem::path path(text);
        // Relative roots join the first workspace root only: "lib" with roots /w/a and /w/b
        // becomes /w/a/lib. With no roots the path stays relative.
        if (path.is_relative() && !roots.empty()) path = roots.front() / path;
        append_unique(settings.module_roots, path);
    }
    settings.runtime_parser_diagnostics = runtime_parser_diagnostics.value_or(true);
    return settings;
}

RawServerSettings settings_from_initialize(const json& params) {
    // A non-object at the first pointer falls through to the second.
    for (const char* where : {"/initializationOptions/vesk", "/initializationOptions/settings/vesk"}) {
        if (const json* found = pointer(params, where); found && found->is_object()) {
            return RawServerSettings::settings_from_object(*found);
        }
    }
    return {};
}

Paths normalize_roots(Paths roots) {
    if (roots.empty()) {
        std::error_code error;
        auto current = std::filesystem::current_path(error);
        // When the current directory cannot be read, the list stays empty.
        if (!error) roots.push_back(current);
        return roots;
    }
    support::sort_and_deduplicate_paths(roots);
    return roots;
}

Paths configured_module_roots(const ServerSettings& settings, const toolchain::Toolchain& toolchain) {
    Paths roots;
    // The settings' roots come first, so a toolchain path equal to one of them is dropped.
    for (const auto* list : {&settings.module_roots, &toolchain.module_search_paths, &toolchain.installed_module_dirs}) {
        for (const auto& path : *list) append_unique(roots, path);
    }
    return roots;
}

}  // namespace vesk::lsp
