// Formatting a text with "vesk-tidy.pl" through a temporary file.
#include <gtest/gtest.h>

#include <regex>

#include "test_support.hpp"
#include "toolchain/temporary_file.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::toolchain {
namespace {

namespace fs = std::filesystem;
using testing::install_fake;
using testing::read_file;
using testing::recorded_arguments;
using testing::recorded_environment;
using testing::script_fake;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_file;

// A scratch directory as the temporary directory, and the formatter stand-in.
struct FormatterSetup {
    ScratchDir scratch;
    fs::path temp = scratch.make_directory("tmp");
    // Points TMPDIR at the scratch tmp directory for the fixture's lifetime, so a test can check
    // that no temporary input is left behind. It is declared after temp so that temp's string
    // already exists.
    ScopedEnv tmpdir{"TMPDIR", temp.string()};
    fs::path tidy = install_fake(scratch / "bin", "vesk-tidy.pl");
    // Runs after tidy is initialised, because it is declared later, so the Toolchain knows the
    // fake formatter and nothing else.
    Toolchain toolchain = [this] {
        Toolchain t;
        t.vesk_tidy = tidy;
        return t;
    }();

    bool temp_is_empty() const { return fs::is_empty(temp); }
};

// A default Toolchain has no formatter configured, and format_text fails without running anything.
TEST(FormatText, WithoutTheFormatterFails) {
    const auto result = Toolchain{}.format_text("x\n");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ToolchainError::Kind::FormatterNotFound);
    EXPECT_EQ(result.error().message(), "vesk-tidy.pl was not found");
}

TEST(FormatText, RunsTheFormatterOnATemporaryCopyAndRemovesIt) {
    FormatterSetup setup;
    const std::string text = "let a = 1;   \nsay \"ünï\";\t\n\n";
    const auto result = setup.toolchain.format_text(text);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // Trailing blanks go while non-ASCII characters and the final empty line stay.
    EXPECT_EQ(*result, "let a = 1;\nsay \"ünï\";\n\n");

    const auto arguments = recorded_arguments(setup.tidy);
    ASSERT_TRUE(arguments.has_value());
    ASSERT_EQ(arguments->size(), 1U);
    // The temporary input is named vesk-lsp-format-PID-N.vks, where PID is this process's id and N
    // is digits. It is passed as the formatter's only argument.
    const std::regex name("vesk-lsp-format-" + std::to_string(::getpid()) + "-[0-9]+\\.vks");
    const fs::path input = arguments->front();
    EXPECT_EQ(input.parent_path(), setup.temp);
    EXPECT_TRUE(std::regex_match(input.filename().string(), name)) << input;
    // The fake saved the file it was given and that file's mode. The input is copied byte for
    // byte, readable and writable only by its owner, and removed once the run ends.
    EXPECT_EQ(read_file(setup.tidy.string() + ".input"), text);  // byte for byte
    EXPECT_EQ(read_file(setup.tidy.string() + ".mode"), "600\n");
    EXPECT_TRUE(setup.temp_is_empty());
    // The formatter gets the minimal environment, without "PAGER".
    for (const std::string& variable : recorded_environment(setup.tidy)) {
        EXPECT_FALSE(variable.starts_with("PAGER=")) << variable;
    }
}

// If the input holds any CRLF, every line ending of the result becomes CRLF. Otherwise each CR
// before an LF is dropped. For example, input "a\nb\r\nc\n" turns printed "x\ny\r\nz\n" into
// "x\r\ny\r\nz\r\n". One fixture serves all cases, so the temporary directory is checked once at
// the end.
TEST(FormatText, KeepsTheLineEndingStyleOfTheInput) {
    FormatterSetup setup;
    struct Case {
        std::string name;
        std::string input;
        std::string printed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one CRLF makes the whole result CRLF", "a\nb\r\nc\n", "x\ny\r\nz\n", "x\r\ny\r\nz\r\n"},
        {"LF input stays LF where the formatter printed CRLF", "a\nb\n", "x\r\ny\r\n", "x\ny\n"},
        {"a lone CR is not CRLF", "a\rb\n", "x\r\ny\n", "x\ny\n"},
        {"no final line break is added", "a\r\n", "x\r\ny", "x\r\ny"},
        {"empty output is the empty text", "a\n", "", ""},
        {"empty output for CRLF input", "a\r\n", "", ""},
    };
    for (const Case& c : cases) {
        // The formatter exits 0 while writing to standard error. The warning does not make the
        // call fail.
        script_fake(setup.tidy, 0, c.printed, "warnings are ignored\n");
        const auto result = setup.toolchain.format_text(c.input);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(*result, c.expected) << c.name;
    }
    EXPECT_TRUE(setup.temp_is_empty());
}

TEST(FormatText, AFailingFormatterReportsStatusAndTrimmedStandardError) {
    FormatterSetup setup;
    // Standard output of a failed run is discarded. Only the status text and the trimmed standard
    // error reach the error.
    script_fake(setup.tidy, 2, "half-formatted output\n", "  bad input\n");
    const auto result = setup.toolchain.format_text("x\n");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ToolchainError::formatter_failed("exit status: 2", "bad input"));
    EXPECT_EQ(result.error().message(), "formatter failed with exit status exit status: 2: bad input");
    EXPECT_TRUE(setup.temp_is_empty());
}

// A start failure names the configured path. The temporary file written before the attempt is
// still removed.
TEST(FormatText, AFormatterThatCannotStartLeavesNoTemporaryFile) {
    FormatterSetup setup;
    setup.toolchain.vesk_tidy = setup.scratch / "bin/gone.pl";
    const auto result = setup.toolchain.format_text("x\n");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "could not run formatter `" + (setup.scratch / "bin/gone.pl").string() + "`: No such file or directory");
    EXPECT_TRUE(setup.temp_is_empty());
}

TEST(FormatText, AnUnwritableTemporaryDirectoryIsAnInputError) {
    FormatterSetup setup;
    // This inner ScopedEnv replaces the fixture's TMPDIR with a missing directory, so writing the
    // input fails before the formatter is started.
    ScopedEnv tmpdir("TMPDIR", (setup.scratch / "no-such-dir").string());
    const auto result = setup.toolchain.format_text("x\n");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ToolchainError::Kind::FormatterInput);
    // The error's subject is the temporary path it tried to create, which carries the usual name
    // prefix.
    EXPECT_TRUE(result.error().subject.starts_with((setup.scratch / "no-such-dir/vesk-lsp-format-").string()))
        << result.error().subject;
    EXPECT_EQ(result.error().message(),
              "could not write temporary formatter input `" + result.error().subject + "`: No such file or directory");
    EXPECT_EQ(recorded_arguments(setup.tidy), std::nullopt);  // the formatter never ran
}

// write_new_file refuses a regular file, a symlink to an existing file and a dangling symlink
// alike, each with file_exists. It follows no link: the victim keeps its contents and the dangling
// link's target is never created.
TEST(FormatterInputFile, NeverFollowsOrOverwritesWhatIsAlreadyThere) {
    ScratchDir scratch;
    write_file(scratch / "victim", "precious");
    write_file(scratch / "planted", "planted");
    fs::create_symlink(scratch / "victim", scratch / "link");
    fs::create_symlink(scratch / "new-target", scratch / "dangling");

    for (const char* name : {"planted", "link", "dangling"}) {
        const auto written = write_new_file(scratch / name, "source text");
        ASSERT_FALSE(written.has_value()) << name;
        EXPECT_EQ(written.error(), std::errc::file_exists) << name;
    }
    EXPECT_EQ(read_file(scratch / "victim"), "precious");
    EXPECT_EQ(read_file(scratch / "planted"), "planted");
    EXPECT_FALSE(fs::exists(scratch / "new-target"));

    // The length is given explicitly because the embedded NUL would otherwise end the literal
    // early. The bytes mix CRLF, NUL and 0xff to show nothing is translated.
    const std::string bytes("a\r\nb\0c\xff", 7);
    ASSERT_TRUE(write_new_file(scratch / "fresh", bytes).has_value());
    EXPECT_EQ(read_file(scratch / "fresh"), bytes);
    EXPECT_EQ(fs::status(scratch / "fresh").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Unset and empty TMPDIR both fall back to /tmp. The number after the process id has at least 19
// digits and no leading zero.
TEST(FormatterInputFile, NameHoldsProcessIdAndTime) {
    ScopedEnv tmpdir("TMPDIR", std::nullopt);
    const fs::path path = formatter_input_path();
    EXPECT_EQ(path.parent_path(), "/tmp");
    const std::regex name("vesk-lsp-format-" + std::to_string(::getpid()) + "-[1-9][0-9]{18,}\\.vks");
    EXPECT_TRUE(std::regex_match(path.filename().string(), name)) << path;
    ScopedEnv empty("TMPDIR", "");
    EXPECT_EQ(formatter_input_path().parent_path(), "/tmp");
}

}  // namespace
}  // namespace vesk::toolchain
