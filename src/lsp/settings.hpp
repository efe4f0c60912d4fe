// The server's settings (extra module roots, runtime parser diagnostics) and workspace roots.
#pragma once


#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lsp/message.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

using Paths = std::vector<std::filesystem::path>;

struct ServerSettings {
    Paths module_roots;
    bool runtime_parser_diagnostics = true;
};

// The settings as found in one JSON object, before they are anchored at the workspace roots.
struct RawServerSettings {
    std::vector<std::string> module_roots;
    std::optional<bool> runtime_parser_diagnostics;

    static RawServerSettings settings_from_object(const json& object);
    // Whether the object holds any of the four accepted keys.
    static bool has_known_key(const json& object);
    ServerSettings resolve(const Paths& roots) const;
};

// The settings given with "initialize": "/initializationOptions/vesk", else
// "/initializationOptions/settings/vesk"; defaults when neither is an object.
RawServerSettings settings_from_initialize(const json& params);

// Sorted by path order, without duplicates; the current directory when empty.
Paths normalize_roots(Paths roots);

// Settings' module roots, then the toolchain's module search paths and installed module
// directories, without duplicates.
Paths configured_module_roots(const ServerSettings& settings, const toolchain::Toolchain& toolchain);

// Component-wise path comparison ("a//b" equals "a/b"): support::paths_equal.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
void append_unique(Paths& paths, const std::filesystem::path& path);

}  // namespace vesk::lsp
