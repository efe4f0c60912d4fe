// Environment lookups and the default module directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/module_directories.hpp"

namespace vesk::support {
namespace {

// The list is split on ':', and empty entries are kept. ":/a::" gives four entries, and an empty
// string gives one empty entry rather than none.
TEST(SplitPathList, KeepsEmptyEntries) {
    using Entries = std::vector<std::string>;
    EXPECT_EQ(split_path_list(""), Entries{""});
    EXPECT_EQ(split_path_list("/a:/b"), (Entries{"/a", "/b"}));
    EXPECT_EQ(split_path_list(":/a::"), (Entries{"", "/a", "", ""}));
}

// A variable that is set but empty is present as "", unlike one that is not set at all, which
// gives nullopt.
TEST(EnvironmentFrom, SetButEmptyIsPresent) {
    const EnvironmentLookup lookup = environment_from({{"HOME", ""}, {"PATH", "/bin"}});
    EXPECT_EQ(lookup("HOME"), std::optional<std::string>(""));
    EXPECT_EQ(lookup("PATH"), std::optional<std::string>("/bin"));
    EXPECT_EQ(lookup("VESKLIB"), std::nullopt);
}

TEST(DefaultModuleDirectories, InstalledDirectoriesThenTheSearchRoots) {
    using Paths = std::vector<std::filesystem::path>;
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        Paths installed;  // default_installed_module_dirs
        Paths roots;      // default_module_roots: VESKLIB's entries, the installed ones, VESK_STDLIB
    };
    // With HOME set, HOME/.vesk/modules comes before /var/lib/vesk/modules. The roots then put
    // VESKLIB's entries first, including empty ones, and VESK_STDLIB last. PATH changes nothing.
    const Case cases[] = {
        {"nothing set", {}, {"/var/lib/vesk/modules"}, {"/var/lib/vesk/modules"}},
        {"HOME only", {{"HOME", "/home/u"}}, {"/home/u/.vesk/modules", "/var/lib/vesk/modules"},
         {"/home/u/.vesk/modules", "/var/lib/vesk/modules"}},
        {"everything, with an empty VESKLIB entry kept",
         {{"VESKLIB", "/a::/b"}, {"HOME", "/home/me"}, {"VESK_STDLIB", "/usr/share/vesk"}},
         {"/home/me/.vesk/modules", "/var/lib/vesk/modules"},
         {"/a", "", "/b", "/home/me/.vesk/modules", "/var/lib/vesk/modules", "/usr/share/vesk"}},
        {"PATH plays no part", {{"PATH", "/opt/bin"}}, {"/var/lib/vesk/modules"}, {"/var/lib/vesk/modules"}},
    };
    for (const Case& c : cases) {
        // Each case gets a lookup over its own map only, so the real environment of the process
        // cannot change the results.
        const EnvironmentLookup lookup = environment_from(c.environment);
        EXPECT_EQ(default_installed_module_dirs(lookup), c.installed) << c.name;
        EXPECT_EQ(default_module_roots(lookup), c.roots) << c.name;
    }
}

}  // namespace
}  // namespace vesk::support
