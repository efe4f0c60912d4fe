// Running children: exact arguments, minimal environment, no standard input, both outputs
// drained together, and exit status texts.
#include <gtest/gtest.h>

#include "support/environment.hpp"
#include "test_support.hpp"
#include "toolchain/process.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::toolchain {
namespace {

namespace fs = std::filesystem;
using support::environment_from;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::split_nul;
using testing::write_file;
using testing::write_script;

// Each argument is one that a shell would split, expand, run or drop. The script prints every
// argument followed by a NUL byte, so split_nul gets back the exact list, including the empty
// string and the embedded line break. Any shell step in between would make received differ.
TEST(RunTool, PassesArgumentsExactlyAsBuiltWithoutAShell) {
    ScratchDir scratch;
    const fs::path echo = write_script(scratch / "echo-args", "printf '%s\\0' \"$@\"");
    const std::vector<std::string> arguments = {"plain", "two words", "", "$HOME", "; rm -rf /", "'quoted'",
                                                "\"double\"", "line\nbreak", "*", "-e", "ünïcode"};
    const auto output = Toolchain::run_tool_with_env(echo, arguments, std::nullopt);
    ASSERT_TRUE(output.has_value()) << output.error().message();
    std::vector<std::string> received = split_nul(output->stdout);
    EXPECT_EQ(received, arguments);
    // The reported command is the program path followed by the arguments, in the order given.
    std::vector<std::string> command = {echo.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(output->command, command);
    // A normal exit is reported as "exit status: " plus the code, and success is set only for code
    // 0.
    EXPECT_EQ(output->status, "exit status: 0");
    EXPECT_TRUE(output->success);
}

// The command is text: a path argument that is not UTF-8 reaches the program unchanged but
// is shown with a replacement character.
TEST(RunTool, ShowsArgumentsAsText) {
    ScratchDir scratch;
    const fs::path echo = write_script(scratch / "echo-args", "printf '%s\\0' \"$@\"");
    // The argument holds the single byte E9, which is not valid UTF-8. In the shown command it
    // becomes the three-byte replacement character EF BF BD. The stdout check sees the same text
    // because the echoed byte is decoded like any other output.
    const auto output = Toolchain::run_tool_with_env(echo, {"/tmp/caf\xE9.vks"}, std::nullopt);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->command, (std::vector<std::string>{echo.string(), "/tmp/caf\xEF\xBF\xBD.vks"}));
    EXPECT_EQ(output->stdout, "/tmp/caf\xEF\xBF\xBD.vks" + std::string(1, '\0'));
}

TEST(RunTool, ReportsExitStatusAndSignals) {
    ScratchDir scratch;
    struct Case {
        std::string body;
        std::string status;
        bool success;
    };
    // A script that kills its own shell ($$) ends by a signal, which is reported as "signal: N
    // (NAME)" rather than as an exit status. Only exit code 0 counts as success.
    const std::vector<Case> cases = {
        {"exit 0", "exit status: 0", true},
        {"exit 1", "exit status: 1", false},
        {"exit 255", "exit status: 255", false},
        {"kill -KILL $$", "signal: 9 (SIGKILL)", false},
        {"kill -TERM $$", "signal: 15 (SIGTERM)", false},
    };
    for (const Case& c : cases) {
        // The same path is written again for each case, so every run executes that case's body.
        const fs::path program = write_script(scratch / "status", c.body);
        const auto output = Toolchain::run_tool_with_env(program, {}, std::nullopt);
        ASSERT_TRUE(output.has_value()) << c.body;
        EXPECT_EQ(output->status, c.status) << c.body;
        EXPECT_EQ(output->success, c.success) << c.body;
    }
}

TEST(RunTool, DrainsLargeOutputOnBothStreams) {
    ScratchDir scratch;
    // Each stream alone is far larger than a pipe buffer, in both orders: a reader that
    // waited for one stream to end before reading the other would stall here.
    const fs::path program = write_script(scratch / "loud",
                                          "/usr/bin/head -c 3000000 /dev/zero | /usr/bin/tr '\\0' e >&2\n"
                                          "/usr/bin/head -c 3000000 /dev/zero | /usr/bin/tr '\\0' o\n"
                                          "/usr/bin/head -c 1000000 /dev/zero | /usr/bin/tr '\\0' E >&2\n"
                                          "exit 4");
    // Each stream must arrive complete and in write order: stderr is the 3000000 'e' bytes from
    // the first step followed by the 1000000 'E' bytes from the third. Exit code 4 is still
    // reported after all output has been read.
    const auto output = Toolchain::run_tool_with_env(program, {}, std::nullopt);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->stdout, std::string(3000000, 'o'));
    EXPECT_EQ(output->stderr, std::string(3000000, 'e') + std::string(1000000, 'E'));
    EXPECT_EQ(output->status, "exit status: 4");
}

TEST(RunTool, StandardInputIsEmpty) {
    ScratchDir scratch;
    // read fails at end of input and prints eof. readlink then shows what file descriptor 0 of the
    // script's shell points at, which is expected to be /dev/null.
    const fs::path program =
        write_script(scratch / "reader", "if read -r line; then echo \"read: $line\"; else echo eof; fi\n"
                                         "/usr/bin/readlink /proc/$$/fd/0");
    const auto output = Toolchain::run_tool_with_env(program, {}, std::nullopt);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->stdout, "eof\n/dev/null\n");
}

TEST(RunTool, DecodesOutputAsUtf8WithReplacement) {
    ScratchDir scratch;
    // The valid pair C3 A9 passes through unchanged. FF and FE are each invalid and each become
    // one replacement character. The cut-off sequence E2 82 at the end of stderr becomes a single
    // replacement.
    const fs::path program = write_script(scratch / "bytes", "printf 'ok \\xc3\\xa9 bad \\xff\\xfe end'\n"
                                                             "printf 'cut \\xe2\\x82' >&2");
    const auto output = Toolchain::run_tool_with_env(program, {}, std::nullopt);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->stdout, "ok \xC3\xA9 bad \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_EQ(output->stderr, "cut \xEF\xBF\xBD");
}

TEST(RunTool, StartFailureIsARunError) {
    ScratchDir scratch;
    write_file(scratch / "not-executable", "#!/bin/bash\necho hi\n");
    struct Case {
        fs::path program;
        std::string error;
    };
    // The cases are a path that does not exist, a file written with the default owner read and
    // write permissions but no execute bit, and a directory. Each fails before the program runs
    // and is reported as ToolchainError::run with the system error text.
    const std::vector<Case> cases = {
        {scratch / "missing", "No such file or directory"},
        {scratch / "not-executable", "Permission denied"},
        {scratch.path(), "Permission denied"},
    };
    for (const Case& c : cases) {
        const auto output = Toolchain::run_tool_with_env(c.program, {"x"}, std::nullopt);
        ASSERT_FALSE(output.has_value()) << c.program;
        EXPECT_EQ(output.error(), ToolchainError::run(c.program.string(), c.error));
        // The message quotes the program path in backticks, followed by a colon and the error
        // text.
        EXPECT_EQ(output.error().message(), "could not run `" + c.program.string() + "`: " + c.error);
    }
}

// Runs a script that reads /proc/$$/environ, the environment the shell was started with, and
// prints each NUL-separated entry on its own line. The loop then splits stdout at line feeds,
// taking the last piece whole when no line feed follows it. A start failure comes back as one
// "failed: ..." line, so the comparing test shows the message.
std::vector<std::string> child_environment(const std::optional<EnvVar>& extra) {
    ScratchDir scratch;
    const fs::path program =
        write_script(scratch / "env", "while IFS= read -r -d '' kv; do printf '%s\\n' \"$kv\"; done < /proc/$$/environ");
    const auto output = Toolchain::run_tool_with_env(program, {}, extra);
    if (!output) return {"failed: " + output.error().message()};
    std::vector<std::string> lines;
    std::string_view rest = output->stdout;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        lines.emplace_back(rest.substr(0, newline));
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    }
    return lines;
}

TEST(ChildEnvironment, HoldsOnlyThePassedVariables) {
    // ScopedEnv cannot be copied, so each one is held through unique_ptr and restores its variable
    // when env is destroyed at the end of the test.
    std::vector<std::unique_ptr<ScopedEnv>> env;
    // Clear every passed variable first, then set a known selection and some others.
    for (std::string_view name : passed_environment_variables) {
        env.push_back(std::make_unique<ScopedEnv>(std::string(name), std::nullopt));
    }
    for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{{"VESKLIB", "/v1:/v2"},
                                                                                {"PERL5LIB", "/perl"},
                                                                                {"HOME", "/home/u"},
                                                                                {"PATH", "/bin:/usr/bin"},
                                                                                {"LANG", ""},
                                                                                {"TMPDIR", "/tmp"},
                                                                                {"PAGER", "less"},
                                                                                {"EDITOR", "vi"},
                                                                                {"LD_PRELOAD", "/evil.so"},
                                                                                {"VESK_SECRET", "x"}}) {
        env.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    // Only HOME, LANG, PATH, PERL5LIB, TMPDIR and VESKLIB reach the child, in this order. LANG is
    // passed even though its value is empty. PAGER, EDITOR, LD_PRELOAD and VESK_SECRET are left
    // out.
    EXPECT_EQ(child_environment(std::nullopt), (std::vector<std::string>{"HOME=/home/u", "LANG=", "PATH=/bin:/usr/bin",
                                                                         "PERL5LIB=/perl", "TMPDIR=/tmp",
                                                                         "VESKLIB=/v1:/v2"}));
    // An extra variable that is not among the copied ones is added after all of them.
    EXPECT_EQ(child_environment(EnvVar{"PAGER", "cat"}),
              (std::vector<std::string>{"HOME=/home/u", "LANG=", "PATH=/bin:/usr/bin", "PERL5LIB=/perl",
                                        "TMPDIR=/tmp", "VESKLIB=/v1:/v2", "PAGER=cat"}));
    // The extra variable wins over a copied one of the same name, and appears once.
    EXPECT_EQ(child_environment(EnvVar{"HOME", "/elsewhere"}),
              (std::vector<std::string>{"LANG=", "PATH=/bin:/usr/bin", "PERL5LIB=/perl", "TMPDIR=/tmp",
                                        "VESKLIB=/v1:/v2", "HOME=/elsewhere"}));
}

// Calls apply_minimal_environment on an explicit map instead of the process environment, so every
// passed name has the known value "v-NAME".
TEST(ChildEnvironment, CopiesTheListedVariablesInOrder) {
    std::map<std::string, std::string> everything;
    for (std::string_view name : passed_environment_variables) everything[std::string(name)] = "v-" + std::string(name);
    everything["PAGER"] = "less";
    // Name matching is case-sensitive: "Path" is not taken as PATH, so PATH keeps "v-PATH" in the
    // check below.
    everything["Path"] = "wrong case";
    // The command starts with a STALE entry. The size check shows the environment is replaced, not
    // extended.
    ChildCommand command{"/bin/true", {}, {{"STALE", "x"}}};
    apply_minimal_environment(command, std::nullopt, environment_from(everything));
    ASSERT_EQ(command.environment.size(), passed_environment_variables.size());
    for (std::size_t i = 0; i < passed_environment_variables.size(); ++i) {
        const std::string name(passed_environment_variables[i]);
        EXPECT_EQ(command.environment[i], (EnvVar{name, "v-" + name}));
    }
}

}  // namespace
}  // namespace vesk::toolchain

namespace vesk::toolchain {
namespace {

// Arguments the system cannot pass are refused before anything starts, rather than cut short.
TEST(RunTool, RefusesArgumentsThatCannotBePassed) {
    ScratchDir scratch;
    // The installed program writes its arguments where recorded_arguments reads them, so a nullopt
    // there after each case shows it was never started.
    const fs::path program = testing::install_fake(scratch / "bin", "veskprove");
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::optional<EnvVar> extra;
        std::string error;
    };
    // A NUL byte cannot appear inside an argument or environment entry given to a new program. A
    // name containing '=' cannot be told apart from its value. Both are refused as "Invalid
    // argument", and a single 300000-byte argument is refused as "Argument list too long".
    const std::vector<Case> cases = {
        {"NUL in an argument", {std::string("a\0b", 3)}, std::nullopt, "Invalid argument"},
        {"NUL in the extra variable", {"a"}, EnvVar{"PAGER", std::string("c\0at", 4)}, "Invalid argument"},
        {"'=' in a variable name", {"a"}, EnvVar{"A=B", "c"}, "Invalid argument"},
        {"one argument beyond the size limit", {std::string(300000, 'x')}, std::nullopt, "Argument list too long"},
    };
    for (const Case& c : cases) {
        const auto output = Toolchain::run_tool_with_env(program, c.arguments, c.extra);
        ASSERT_FALSE(output.has_value()) << c.name;
        EXPECT_EQ(output.error(), ToolchainError::run(program.string(), c.error)) << c.name;
        EXPECT_EQ(testing::recorded_arguments(program), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace vesk::toolchain
