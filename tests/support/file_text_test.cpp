// Reading whole files as UTF-8 text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_text.hpp"

namespace vesk::support {
namespace {

namespace fs = std::filesystem;

TEST(ReadUtf8File, OnlyReadableWellFormedFiles) {
    std::string pattern = (fs::temp_directory_path() / "vesk-support-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path directory(pattern);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(directory / name, std::ios::binary) << bytes;
        return directory / name;
    };
    const std::string large(200000, 'x');  // more than one read
    EXPECT_EQ(read_utf8_file(write("text.vkm", "caf\xC3\xA9\n")), "caf\xC3\xA9\n");
    EXPECT_EQ(read_utf8_file(write("large.vkm", large + "\xE2\x82\xAC")), large + "\xE2\x82\xAC");
    EXPECT_EQ(read_utf8_file(write("empty.vkm", "")), "");
    EXPECT_EQ(read_utf8_file(write("latin1.vkm", "caf\xE9")), std::nullopt);
    EXPECT_EQ(read_utf8_file(directory / "missing.vkm"), std::nullopt);
    EXPECT_EQ(read_utf8_file(directory), std::nullopt);
    fs::remove_all(directory);
}

}  // namespace
}  // namespace vesk::support
