// Running tests with "veskprove" and verifying a package with "veskbox verify".
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::toolchain {
namespace {

namespace fs = std::filesystem;
using testing::install_fake;
using testing::recorded_arguments;
using testing::ScratchDir;
using testing::write_file;

// run_test_file runs veskprove with the single test path. A test that fails still yields a result,
// carrying success false, the exit status text and the captured stderr.
TEST(RunTests, RunsVeskproveOnTheGivenPath) {
    ScratchDir scratch;
    Toolchain toolchain;
    toolchain.veskprove = install_fake(scratch / "bin", "veskprove");
    const fs::path passing = scratch / "dist/tests/basic.vks";
    const fs::path failing = scratch / "dist/tests/failing.vks";

    const auto file = toolchain.run_test_file(passing);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->success);
    EXPECT_EQ(file->command, (std::vector<std::string>{toolchain.veskprove->string(), passing.string()}));
    EXPECT_EQ(file->stdout, "1..1\nok 1 - " + passing.string() + "\n");

    const auto failed = toolchain.run_test_file(failing);
    ASSERT_TRUE(failed.has_value());  // a failing test run is an answer, not an error
    EXPECT_FALSE(failed->success);
    EXPECT_EQ(failed->status, "exit status: 1");
    EXPECT_EQ(failed->stderr, "# Looks like you failed 1 test of 1.\n");

    // run_workspace_tests passes the directory itself. The recorded arguments hold only the latest
    // run, so they are just that path.
    const auto workspace = toolchain.run_workspace_tests(scratch / "dist");
    ASSERT_TRUE(workspace.has_value());
    EXPECT_EQ(recorded_arguments(*toolchain.veskprove), std::vector<std::string>{(scratch / "dist").string()});
}

// The directory name contains a space, and the command check shows it arrives as one argument
// after "verify".
TEST(VerifyDistribution, RunsVeskboxVerify) {
    ScratchDir scratch;
    Toolchain toolchain;
    toolchain.veskbox = install_fake(scratch / "bin", "veskbox");
    const fs::path dist = scratch.make_directory("my dist");

    // Without vesk-distribution.json the check runs but fails. That is a result with success
    // false, not an error.
    const auto missing_metadata = toolchain.verify_distribution(dist);
    ASSERT_TRUE(missing_metadata.has_value());
    EXPECT_FALSE(missing_metadata->success);
    EXPECT_EQ(missing_metadata->stderr, "veskbox: no vesk-distribution.json in " + dist.string() + "\n");

    // Writing the metadata file is enough for the same call to succeed.
    write_file(dist / "vesk-distribution.json", "{}");
    const auto verified = toolchain.verify_distribution(dist);
    ASSERT_TRUE(verified.has_value());
    EXPECT_TRUE(verified->success);
    EXPECT_EQ(verified->command, (std::vector<std::string>{toolchain.veskbox->string(), "verify", dist.string()}));
    EXPECT_EQ(verified->stdout, "verified " + dist.string() + "\n");
}

// A Toolchain with no program path reports tool_not_found without starting anything. A path that
// is set but missing fails when started, giving a run error with the system text.
TEST(RunTests, MissingOrBrokenProgramsAreErrors) {
    const Toolchain none;
    EXPECT_EQ(none.run_test_file("t.vks").error().message(), "veskprove was not found");
    EXPECT_EQ(none.run_workspace_tests(".").error().message(), "veskprove was not found");
    EXPECT_EQ(none.verify_distribution(".").error().message(), "veskbox was not found");

    Toolchain gone;
    gone.veskprove = "/nonexistent/veskprove";
    gone.veskbox = "/nonexistent/veskbox";
    EXPECT_EQ(gone.run_test_file("t.vks").error(), ToolchainError::run("/nonexistent/veskprove", "No such file or directory"));
    EXPECT_EQ(gone.verify_distribution(".").error(), ToolchainError::run("/nonexistent/veskbox", "No such file or directory"));
}

// Each error kind has a fixed message. Status and detail texts are inserted as given, so an empty
// detail leaves the message ending in ": ".
TEST(ToolchainErrorText, ReadsAsFixed) {
    using E = ToolchainError;
    const std::vector<std::pair<E, std::string>> cases = {
        {E::formatter_not_found(), "vesk-tidy.pl was not found"},
        {E::formatter_input("/tmp/f.vks", "File exists"), "could not write temporary formatter input `/tmp/f.vks`: File exists"},
        {E::formatter_run("/bin/vesk-tidy.pl", "Permission denied"), "could not run formatter `/bin/vesk-tidy.pl`: Permission denied"},
        {E::formatter_failed("exit status: 1", "boom"), "formatter failed with exit status exit status: 1: boom"},
        {E::documentation_renderer_not_found(), "neither pod_parse nor veskdoc.pl was found"},
        {E::documentation_run("/bin/pod_parse", "No such file or directory"), "could not run documentation renderer `/bin/pod_parse`: No such file or directory"},
        {E::documentation_failed("signal: 9 (SIGKILL)", ""), "documentation renderer failed with exit status signal: 9 (SIGKILL): "},
        {E::tool_not_found("veskbox"), "veskbox was not found"},
        {E::run("/bin/vesk", "Argument list too long"), "could not run `/bin/vesk`: Argument list too long"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

}  // namespace
}  // namespace vesk::toolchain
