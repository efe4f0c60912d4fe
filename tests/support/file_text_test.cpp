// Reading whole files as UTF-8 text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_text.hpp"
#include "testing/temporary_directory.hpp"

namespace vesk::support {
namespace {

namespace fs = std::filesystem;

TEST(ReadUtf8File, OnlyReadableWellFormedFiles) {
    const vesk::test::TemporaryDirectory directory("vesk-support");
    const auto write = [&](const char* name, const std::string& bytes) { return directory.write(name, bytes); };
    const std::string large(200000, 'x');  // more than one read
    EXPECT_EQ(read_utf8_file(write("text.vkm", "caf\xC3\xA9\n")), "caf\xC3\xA9\n");
    EXPECT_EQ(read_utf8_file(write("large.vkm", large + "\xE2\x82\xAC")), large + "\xE2\x82\xAC");
    EXPECT_EQ(read_utf8_file(write("empty.vkm", "")), "");
    EXPECT_EQ(read_utf8_file(write("latin1.vkm", "caf\xE9")), std::nullopt);
    EXPECT_EQ(read_utf8_file(directory / "missing.vkm"), std::nullopt);
    EXPECT_EQ(read_utf8_file(directory.path()), std::nullopt);
}

}  // namespace
}  // namespace vesk::support
