// Reading files as UTF-8 text: only regular files, never blocking, never past the size limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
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

// A file that is not a regular one is refused without reading it or waiting on it: a FIFO
// without a writer (opening it for reading would wait for one), devices that never end, and
// links to any of them.
TEST(ReadTextFile, EveryKindOfFile) {
    const vesk::test::TemporaryDirectory directory("vesk-support");
    const fs::path fifo = directory / "pipe.vkm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string name;
        fs::path path;
        std::uint64_t limit;
        std::expected<std::string, FileReadError> read;
    };
    const std::vector<Case> cases = {
        {"regular file", directory.write("a.vkm", "say 1;\n"), 100, "say 1;\n"},
        {"exactly the limit", directory.write("b.vkm", "12345"), 5, "12345"},
        {"one byte past the limit", directory.write("c.vkm", "123456"), 5, std::unexpected(FileReadError::TooLarge)},
        {"link to a regular file", directory.symlink(directory / "a.vkm", "link.vkm"), 100, "say 1;\n"},
        {"directory", directory.make_directory("dir.vkm"), 100, std::unexpected(FileReadError::NotRegular)},
        {"FIFO without a writer", fifo, 100, std::unexpected(FileReadError::NotRegular)},
        {"link to a FIFO", directory.symlink(fifo, "fifo-link.vkm"), 100, std::unexpected(FileReadError::NotRegular)},
        {"empty device", "/dev/null", 100, std::unexpected(FileReadError::NotRegular)},
        {"endless device", directory.symlink("/dev/zero", "zero.vkm"), 100, std::unexpected(FileReadError::NotRegular)},
        // Regular by its type and empty by its size, yet with content: the limit still holds.
        {"file under /proc", directory.symlink("/proc/self/status", "status.vkm"), 16,
         std::unexpected(FileReadError::TooLarge)},
        {"missing", directory / "missing.vkm", 100, std::unexpected(FileReadError::Unreadable)},
        {"not UTF-8", directory.write("latin1.vkm", "caf\xE9"), 100, std::unexpected(FileReadError::NotUtf8)},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(read_text_file(test.path, test.limit), test.read) << test.name;
        EXPECT_EQ(read_utf8_file(test.path, test.limit), test.read ? std::optional(*test.read) : std::nullopt) << test.name;
    }
}

TEST(ReadFirstLine, ReadsNoFurtherThanTheLimit) {
    const vesk::test::TemporaryDirectory directory("vesk-support");
    // A sparse file of 1 GiB whose first line never ends: only the bytes up to the limit are read.
    const fs::path sparse = directory.write("sparse", "#!/usr/bin/vesk");
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
    const fs::path fifo = directory / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string name;
        fs::path path;
        std::expected<std::string, FileReadError> line;
    };
    const std::vector<Case> cases = {
        {"a line", directory.write("script", "#!/usr/bin/env vesk\r\nsay 1;\n"), "#!/usr/bin/env vesk\r"},
        {"no line feed", directory.write("short", "#!vesk"), "#!vesk"},
        {"exactly the limit", directory.write("full", std::string(32, 'x') + "\n"), std::string(32, 'x')},
        {"empty", directory.write("empty", ""), ""},
        {"longer than the limit", directory.write("long", std::string(33, 'x') + "\n"),
         std::unexpected(FileReadError::TooLarge)},
        {"a huge file without line feed", sparse, std::unexpected(FileReadError::TooLarge)},
        {"FIFO", fifo, std::unexpected(FileReadError::NotRegular)},
        {"directory", directory.path(), std::unexpected(FileReadError::NotRegular)},
    };
    for (const Case& test : cases) EXPECT_EQ(read_first_line(test.path, 32), test.line) << test.name;
}

TEST(DescribeSize, WholeAndFractionalUnits) {
    EXPECT_EQ(describe_size(16 << 20), "16 MiB");
    EXPECT_EQ(describe_size((3 << 20) / 2), "1.5 MiB");
    EXPECT_EQ(describe_size(2048), "2 KiB");
    EXPECT_EQ(describe_size(1), "1 byte");
    EXPECT_EQ(describe_size(100), "100 bytes");
}

}  // namespace
}  // namespace vesk::support
