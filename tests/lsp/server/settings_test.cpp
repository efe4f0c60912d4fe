// Reading settings from the client's JSON and normalising workspace roots.
#include <gtest/gtest.h>

#include "lsp/server/settings.hpp"

namespace vesk::lsp {
namespace {

using json = nlohmann::json;

// Turns paths into strings in their original order, so the comparisons below also check ordering.
std::vector<std::string> strings(const Paths& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(path.string());
    return out;
}

// Relative module roots are anchored on the workspace root, and absolute ones are kept as given.
// Entries that are not strings are skipped, and duplicates after normalisation, such as "lib//"
// against "lib", are dropped. With no workspace roots, a relative entry stays relative.
TEST(Settings, KeysTypesAndAnchoring) {
    struct Case {
        const char* name;
        json object;
        Paths roots;
        std::vector<std::string> module_roots;
        bool runtime;
    };
    const std::vector<Case> cases = {
        {"defaults", json::object(), {"/w"}, {}, true},
        {"camel case", {{"moduleRoots", {"lib", "/abs"}}, {"runtimeParserDiagnostics", false}}, {"/w"}, {"/w/lib", "/abs"}, false},
        {"snake case", {{"module_roots", {"lib"}}, {"runtime_parser_diagnostics", false}}, {"/w"}, {"/w/lib"}, false},
        {"camel key wins even with the wrong type", {{"moduleRoots", "lib"}, {"module_roots", {"lib"}}}, {"/w"}, {}, true},
        {"non-boolean flag is absent", {{"runtimeParserDiagnostics", "no"}}, {"/w"}, {}, true},
        {"strings only, duplicates dropped", {{"moduleRoots", {"lib", 7, "lib", "lib//"}}}, {"/w/a"}, {"/w/a/lib"}, true},
        {"no roots keeps relative paths", {{"moduleRoots", {"lib"}}}, {}, {"lib"}, true},
    };
    for (const auto& test : cases) {
        // settings_from_object only reads the JSON. resolve then anchors the module roots against
        // the roots and fills in defaults: an empty module list and runtime diagnostics switched
        // on.
        auto settings = RawServerSettings::settings_from_object(test.object).resolve(test.roots);
        EXPECT_EQ(strings(settings.module_roots), test.module_roots) << test.name;
        EXPECT_EQ(settings.runtime_parser_diagnostics, test.runtime) << test.name;
    }
}

// Timeouts are given in seconds and stored as milliseconds. 1.5 gives 1500 ms, and 0.0004 s, which
// is 0.4 ms, comes out as 1 ms rather than zero. 600 is accepted, while 86401 falls back to the
// default, as do 0, -1 and a boolean.
TEST(Settings, TimeLimitsInSecondsUnderBothSpellings) {
    using std::chrono::milliseconds;
    const toolchain::ToolLimits defaults;
    struct Case {
        const char* name;
        json object;
        milliseconds runtime_parser, documentation, formatter, commands;
    };
    const std::vector<Case> cases = {
        {"defaults", json::object(), defaults.runtime_parser, defaults.documentation, defaults.formatter, defaults.commands},
        {"camel case",
         {{"runtimeParserTimeout", 1}, {"documentationTimeout", 2}, {"formatterTimeout", 3}, {"commandTimeout", 600}},
         milliseconds(1000), milliseconds(2000), milliseconds(3000), milliseconds(600000)},
        {"snake case, fractions",
         {{"runtime_parser_timeout", 0.25}, {"documentation_timeout", 1.5}, {"formatter_timeout", 0.0004},
          {"command_timeout", 2}},
         milliseconds(250), milliseconds(1500), milliseconds(1), milliseconds(2000)},
        {"camel key wins even with the wrong type", {{"formatterTimeout", "3"}, {"formatter_timeout", 3}},
         defaults.runtime_parser, defaults.documentation, defaults.formatter, defaults.commands},
        {"zero, negative, too long or not a number keep the default",
         {{"runtimeParserTimeout", 0}, {"documentationTimeout", -1}, {"formatterTimeout", 86401}, {"commandTimeout", true}},
         defaults.runtime_parser, defaults.documentation, defaults.formatter, defaults.commands},
    };
    for (const auto& test : cases) {
        const toolchain::ToolLimits limits = RawServerSettings::settings_from_object(test.object).resolve({"/w"}).tool_limits;
        EXPECT_EQ(limits.runtime_parser, test.runtime_parser) << test.name;
        EXPECT_EQ(limits.documentation, test.documentation) << test.name;
        EXPECT_EQ(limits.formatter, test.formatter) << test.name;
        EXPECT_EQ(limits.commands, test.commands) << test.name;
        // Reading settings leaves the interruption hook null in every case here.
        EXPECT_EQ(limits.interruption, nullptr) << test.name;
    }
    // Either spelling alone is a settings object of its own in "workspace/didChangeConfiguration".
    EXPECT_TRUE(RawServerSettings::has_known_key({{"command_timeout", 1}}));
    EXPECT_TRUE(RawServerSettings::has_known_key({{"formatterTimeout", 1}}));
    // A key with an extra suffix, such as formatterTimeoutMs, is not recognised, so an object
    // holding only it does not count as settings.
    EXPECT_FALSE(RawServerSettings::has_known_key({{"formatterTimeoutMs", 1}}));
}

// mib is 1 << 20, or 1048576 bytes, so the default is 16777216 bytes and 0.5 gives 524288. Zero,
// negative and non-numeric values, and values above max_file_size_setting_mib, all fall back to 16
// MiB.
TEST(Settings, FileSizeLimitInMebibytesUnderBothSpellings) {
    constexpr std::uint64_t mib = 1 << 20;
    struct Case {
        const char* name;
        json object;
        std::uint64_t bytes;
    };
    const std::vector<Case> cases = {
        {"default", json::object(), 16 * mib},
        {"camel case", {{"maxFileSize", 64}}, 64 * mib},
        {"snake case, fractions", {{"max_file_size", 0.5}}, mib / 2},
        {"camel key wins even with the wrong type", {{"maxFileSize", "64"}, {"max_file_size", 64}}, 16 * mib},
        {"zero", {{"maxFileSize", 0}}, 16 * mib},
        {"negative", {{"maxFileSize", -1}}, 16 * mib},
        {"too large", {{"maxFileSize", max_file_size_setting_mib + 1}}, 16 * mib},
        {"not a number", {{"maxFileSize", true}}, 16 * mib},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(RawServerSettings::settings_from_object(test.object).resolve({"/w"}).max_file_bytes, test.bytes)
            << test.name;
    }
    EXPECT_TRUE(RawServerSettings::has_known_key({{"max_file_size", 1}}));
    EXPECT_TRUE(RawServerSettings::has_known_key({{"maxFileSize", 1}}));
}

// normalize_roots puts /w/a before /w/b, and module roots are anchored on that first root only.
// This gives a single /w/a/lib once the 7 and the second "lib" are dropped.
TEST(Settings, RootsAreSortedBeforeAnchoring) {
    Paths roots = normalize_roots({"/w/b", "/w/a"});
    auto settings = RawServerSettings::settings_from_object({{"moduleRoots", {"lib", 7, "lib"}}}).resolve(roots);
    EXPECT_EQ(strings(settings.module_roots), std::vector<std::string>{"/w/a/lib"});
}

// Settings come either from initializationOptions.vesk or from
// initializationOptions.settings.vesk. The direct one is used whenever it is an object, even one
// without the wanted key, which leaves the flag unset. A non-object there, such as 3, falls
// through to the nested one. The raw flag is optional, so nullopt means nothing set it.
TEST(Settings, InitializeReadsOneOfTwoPlaces) {
    struct Case {
        json params;
        std::optional<bool> runtime;
    };
    const std::vector<Case> cases = {
        {{{"initializationOptions", {{"vesk", {{"runtimeParserDiagnostics", false}}}}}}, false},
        {{{"initializationOptions", {{"settings", {{"vesk", {{"runtimeParserDiagnostics", false}}}}}}}}, false},
        // The direct object wins; the two places are never merged.
        {{{"initializationOptions",
           {{"vesk", {{"moduleRoots", json::array()}}}, {"settings", {{"vesk", {{"runtimeParserDiagnostics", false}}}}}}}},
         std::nullopt},
        {{{"initializationOptions", {{"vesk", 3}, {"settings", {{"vesk", {{"runtimeParserDiagnostics", true}}}}}}}}, true},
        {{{"initializationOptions", "text"}}, std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(settings_from_initialize(test.params).runtime_parser_diagnostics, test.runtime) << test.params.dump();
    }
}

// Paths compare by component, not by raw characters, so /w/a/b sorts before /w/a-b even though '-'
// precedes '/' in ASCII. /w//a and /w/a/ collapse into /w/a, and an empty list yields the current
// directory as the single root.
TEST(NormalizeRoots, SortsAndRemovesDuplicates) {
    EXPECT_EQ(strings(normalize_roots({"/w/b", "/w/a", "/w//a", "/w/a/"})), (std::vector<std::string>{"/w/a", "/w/b"}));
    EXPECT_EQ(strings(normalize_roots({"/w/a-b", "/w/a/b"})), (std::vector<std::string>{"/w/a/b", "/w/a-b"}));
    auto current = normalize_roots({});
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0], std::filesystem::current_path());
}

// Settings roots come first, then the toolchain's search paths, then its installed module
// directories. /usr/share/vesk and /opt/vesk/lib/ repeat earlier entries, the latter differing
// only by a trailing slash, and are dropped.
TEST(ConfiguredModuleRoots, SettingsThenToolchainWithoutDuplicates) {
    ServerSettings settings{{"/w/lib", "/usr/share/vesk"}, true, {}};
    toolchain::Toolchain toolchain;
    toolchain.module_search_paths = {"/usr/share/vesk", "/opt/vesk/lib"};
    toolchain.installed_module_dirs = {"/opt/vesk/lib/", "/home/me/.vesk/lib"};
    EXPECT_EQ(strings(configured_module_roots(settings, toolchain)),
              (std::vector<std::string>{"/w/lib", "/usr/share/vesk", "/opt/vesk/lib", "/home/me/.vesk/lib"}));
}

}  // namespace
}  // namespace vesk::lsp
