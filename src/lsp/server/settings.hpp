// The server's settings (extra module roots, runtime parser diagnostics, the time limits of the
// toolchain's programs, the largest file read) and workspace roots.
#pragma once

#include <chrono>
#include <cstdint>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lsp/wire/message.hpp"
#include "support/file_text.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

using Paths = std::vector<std::filesystem::path>;

struct ServerSettings {
    Paths module_roots;
    bool runtime_parser_diagnostics = true;
    toolchain::ToolLimits tool_limits;  // the time limits; no interruption
    // The largest source indexing reads, and the largest file read for a request.
    std::uint64_t max_file_bytes = support::default_max_file_bytes;
};

// The largest value of the file size setting, in MiB.
inline constexpr double max_file_size_setting_mib = 4096;

// The time limits a client may set, in seconds (a positive number, fractions allowed, at most a
// day); the key pairs are in `time_limit_keys`.
struct RawTimeLimits {
    std::optional<std::chrono::milliseconds> runtime_parser;
    std::optional<std::chrono::milliseconds> documentation;
    std::optional<std::chrono::milliseconds> formatter;
    std::optional<std::chrono::milliseconds> commands;
};

// The settings as found in one JSON object, before they are anchored at the workspace roots.
struct RawServerSettings {
    std::vector<std::string> module_roots;
    std::optional<bool> runtime_parser_diagnostics;
    RawTimeLimits time_limits;
    std::optional<std::uint64_t> max_file_bytes;  // "maxFileSize": a positive number of MiB

    static RawServerSettings settings_from_object(const json& object);
    // Whether the object holds any of the accepted keys.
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
