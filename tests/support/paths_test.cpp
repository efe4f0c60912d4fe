// Paths compared component by component.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/paths.hpp"

namespace vesk::support {
namespace {

namespace fs = std::filesystem;

// compare_paths only promises a sign, so each result is reduced to -1, 0 or 1, and paths_equal
// must agree with it being zero. The cases ignore doubled and trailing slashes and compare bytes
// without case folding ('B' before 'a'). They order a relative path after an absolute one.
// Components are compared whole, so "/w/a/b" sorts before "/w/a-b" although '-' is a smaller byte
// than '/'.
TEST(PathComponents, CompareComponentByComponent) {
    struct Case {
        std::string a;
        std::string b;
        int order;
    };
    const Case cases[] = {
        {"/w/b", "/w/b/", 0},   {"/w//b", "/w/b", 0}, {"/w/a", "/w/b", -1},  {"/w", "/w/a", -1},
        {"/w/a/z", "/w/b", -1}, {"/w/B", "/w/a", -1}, {"/w/a-b", "/w/a/b", 1},  // "a" is a whole component, before "a-b"
        {"", "", 0},            {"a", "/a", 1},
        // "." after the first component does not count; a leading one does.
        {"/w/./b", "/w/b", 0},  {"/w/b/.", "/w/b", 0}, {"./a", "a", -1},   {"./a", "././a", 0},
    };
    for (const Case& c : cases) {
        const auto order = compare_paths(c.a, c.b);
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(paths_equal(c.a, c.b), c.order == 0);
    }
    // Prefixes match whole components, so "modulesx" does not start with "modules", and a prefix
    // longer than the path never matches.
    EXPECT_TRUE(path_starts_with("/w/modules/std/io.vkm", "/w/modules/"));
    EXPECT_TRUE(path_starts_with("/w/modules", "/w//modules"));
    EXPECT_FALSE(path_starts_with("/w/modulesx/io.vkm", "/w/modules"));
    EXPECT_FALSE(path_starts_with("/w", "/w/modules"));
    EXPECT_TRUE(path_starts_with("/w/./modules/io.vkm", "/w/modules"));
}

// Both functions treat paths equal under compare_paths as duplicates. As the expected lists show,
// the spelling met first in input order is the one kept. sort_and_deduplicate_paths also orders by
// components, while remove_repeated_paths keeps the input order.
TEST(PathLists, SortedOrFirstOccurrencesOnly) {
    std::vector<fs::path> paths = {"/w/b/", "/w/a", "/w//b", "/w/./a", "/w/a-b", "/w/a/b"};
    std::vector<fs::path> in_order = paths;
    sort_and_deduplicate_paths(paths);
    EXPECT_EQ(paths, (std::vector<fs::path>{"/w/a", "/w/a/b", "/w/a-b", "/w/b/"}));
    remove_repeated_paths(in_order);
    EXPECT_EQ(in_order, (std::vector<fs::path>{"/w/b/", "/w/a", "/w/a-b", "/w/a/b"}));
}

// normalized_path drops empty and '.' components and the trailing slash but keeps a leading '.'.
// path_text swaps a byte that is not valid UTF-8 for the replacement character's encoding.
TEST(PathText, NormalisedAndDisplayForms) {
    EXPECT_EQ(normalized_path("/w//a/./b/"), fs::path("/w/a/b"));
    EXPECT_EQ(normalized_path("./a"), fs::path("./a"));
    EXPECT_EQ(path_components("/w//a/"), (std::vector<std::string>{"/", "w", "a"}));
    EXPECT_EQ(path_text("/w/caf\xC3\xA9/\xFF"), "/w/caf\xC3\xA9/\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vesk::support
