// Reading settings from the client's JSON and normalising workspace roots.
#include <gtest/gtest.h>

#include "lsp/settings.hpp"

namespace vesk::lsp {
namespace {

using json = nlohmann::json;

// Turns paths into strings so that expectations can be written as plain string lists.
std::vector<std::string> strings(const Paths& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(path.string());
    return out;
}

TEST(Settings, KeysTypesAndAnchoring) {
    struct Case {
        const char* name;
        json object;
        Paths roots;
        std::vector<std::string> module_roots;
        bool runtime;
    };
    // Relative roots are anchored to the first workspace root ("lib" becomes "/w/lib"), and
    // absolute roots are kept. A camel-case key hides the snake-case one even when its value has
    // the wrong type, and the result is then no roots. A non-boolean flag counts as unset, which
    // falls back to true. Non-string entries are dropped, and entries that are equal once
    // normalised ("lib//") appear only once.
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
        // Reads the raw settings, then resolves them against the roots, filling in defaults and
        // anchoring relative paths.
        auto settings = RawServerSettings::settings_from_object(test.object).resolve(test.roots);
        EXPECT_EQ(strings(settings.module_roots), test.module_roots) << test.name;
        EXPECT_EQ(settings.runtime_parser_diagnostics, test.runtime) << test.name;
    }
}

TEST(Settings, RootsAreSortedBeforeAnchoring) {
    // Sorting makes /w/a the first root. Only that root anchors "lib", giving the single entry
    // /w/a/lib.
    Paths roots = normalize_roots({"/w/b", "/w/a"});
    auto settings = RawServerSettings::settings_from_object({{"moduleRoots", {"lib", 7, "lib"}}}).resolve(roots);
    EXPECT_EQ(strings(settings.module_roots), std::vector<std::string>{"/w/a/lib"});
}

TEST(Settings, InitializeReadsOneOfTwoPlaces) {
    struct Case {
        json params;
        std::optional<bool> runtime;
    };
    // The flag here is optional, so an unset flag stays empty. The settings.vesk object is used
    // when the direct vesk value is not an object, as with 3. A non-object initializationOptions,
    // or none at all, gives nothing.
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

TEST(NormalizeRoots, SortsAndRemovesDuplicates) {
    // Spellings that differ only by repeated or trailing slashes collapse into one. The order is
    // component by component, as std::filesystem::path compares, so "/w/a/b" sorts before "/w/a-b"
    // even though '-' sorts before '/' as a character.
    EXPECT_EQ(strings(normalize_roots({"/w/b", "/w/a", "/w//a", "/w/a/"})), (std::vector<std::string>{"/w/a", "/w/b"}));
    EXPECT_EQ(strings(normalize_roots({"/w/a-b", "/w/a/b"})), (std::vector<std::string>{"/w/a/b", "/w/a-b"}));
    // With no roots given, the current directory becomes the only root.
    auto current = normalize_roots({});
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0], std::filesystem::current_path());
}

TEST(ConfiguredModuleRoots, SettingsThenToolchainWithoutDuplicates) {
    // The settings roots come first, then the toolchain's search paths, then its installed module
    // directories. "/usr/share/vesk" and "/opt/vesk/lib/" are each kept only at their first place.
    ServerSettings settings{{"/w/lib", "/usr/share/vesk"}, true};
    toolchain::Toolchain toolchain;
    toolchain.module_search_paths = {"/usr/share/vesk", "/opt/vesk/lib"};
    toolchain.installed_module_dirs = {"/opt/vesk/lib/", "/home/me/.vesk/lib"};
    EXPECT_EQ(strings(configured_module_roots(settings, toolchain)),
              (std::vector<std::string>{"/w/lib", "/usr/share/vesk", "/opt/vesk/lib", "/home/me/.vesk/lib"}));
}

}  // namespace
}  // namespace vesk::lsp
