// Environment lookups and the default module directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/environment.hpp"
#include "support/module_directories.hpp"

namespace vesk::support {
namespace {

TEST(SplitPathList, KeepsEmptyEntries) {
    using Entries = std::vector<std::string>;
    EXPECT_EQ(split_path_list(""), Entries{""});
    EXPECT_EQ(split_path_list("/a:/b"), (Entries{"/a", "/b"}));
    EXPECT_EQ(split_path_list(":/a::"), (Entries{"", "/a", "", ""}));
}

TEST(EnvironmentFrom, SetButEmptyIsPresent) {
    const EnvironmentLookup lookup = environment_from({{"HOME", ""}, {"PATH", "/bin"}});
    EXPECT_EQ(lookup("HOME"), std::optional<std::string>(""));
    EXPECT_EQ(lookup("PATH"), std::optional<std::string>("/bin"));
    EXPECT_EQ(lookup("VESKLIB"), std::nullopt);
}

TEST(DefaultModuleDirectories, InstalledDirectoriesThenTheSearchRoots) {
    using Paths = std::vector<std::filesystem::path>;
    const EnvironmentLookup full =
        environment_from({{"VESKLIB", "/a::/b"}, {"HOME", "/home/me"}, {"VESK_STDLIB", "/usr/share/vesk"}});
    EXPECT_EQ(default_installed_module_dirs(full), (Paths{"/home/me/.vesk/modules", "/var/lib/vesk/modules"}));
    EXPECT_EQ(default_module_roots(full), (Paths{"/a", "", "/b", "/home/me/.vesk/modules", "/var/lib/vesk/modules",
                                                 "/usr/share/vesk"}));
    const EnvironmentLookup empty = environment_from({});
    EXPECT_EQ(default_installed_module_dirs(empty), Paths{"/var/lib/vesk/modules"});
    EXPECT_EQ(default_module_roots(empty), Paths{"/var/lib/vesk/modules"});
}

}  // namespace
}  // namespace vesk::support
