// The runtime's parser diagnostics: the line format and "vesk --lint -e TEXT".
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "toolchain/parser_diagnostic.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::toolchain {
namespace {

namespace fs = std::filesystem;
using testing::install_fake;
using testing::recorded_arguments;
using testing::ScratchDir;

// Builds an expected located diagnostic. The fields are kind, message, line, column and the flag,
// which is false here.
ParserDiagnostic error(std::string kind, std::string message, std::uint64_t line, std::uint64_t column) {
    return {std::move(kind), std::move(message), line, column, false};
}

// SemanticWarning lines carry no column, so the expected warning uses the kind "semantic warning",
// column 1 and the flag set.
ParserDiagnostic warning(std::string message, std::uint64_t line) {
    return {"semantic warning", std::move(message), line, 1, true};
}

TEST(RuntimeDiagnosticLine, ParsesTheFourLocatedFormsAndWarnings) {
    struct Case {
        std::string line;
        std::optional<ParserDiagnostic> expected;
    };
    const std::vector<Case> cases = {
        {"lex error at main.vks:1:2: stray character", error("lex error", "stray character", 1, 2)},
        {"parse error at main.vks:12:5: unexpected token", error("parse error", "unexpected token", 12, 5)},
        {"incomplete parse error at -e:3:1: missing }", error("incomplete parse error", "missing }", 3, 1)},
        {"semantic error at lib/a.vkm:40:9: undefined name", error("semantic error", "undefined name", 40, 9)},
        {"parse error at 4:3: x", error("parse error", "x", 4, 3)},
        {"parse error at /a:b/c.vks:7:8: x", error("parse error", "x", 7, 8)},
        {"parse error at f:+1:+2: x", error("parse error", "x", 1, 2)},
        {"parse error at f:18446744073709551615:0: x", error("parse error", "x", 18446744073709551615ULL, 0)},
        {"parse error at f:1:2: ", error("parse error", "", 1, 2)},
        {"parse error at f:1:2:  two blanks", error("parse error", " two blanks", 1, 2)},
        {"SemanticWarning at line 7: bad name", warning("bad name", 7)},
        {"SemanticWarning at line 7: a: b", warning("a: b", 7)},
        {"SemanticWarning at line +3: x", warning("x", 3)},
        // skipped forms
        {"parse error at a:b:3: x", std::nullopt},
        {"parse error at f:1:2: message: with colon", std::nullopt},
        {"parse error at f:1:2:x", std::nullopt},
        {"parse error at 12: x", std::nullopt},
        {"parse error at f:-1:2: x", std::nullopt},
        {"parse error at f:1:2x: x", std::nullopt},
        {"parse error at f:1:+: x", std::nullopt},
        {"parse error at f:18446744073709551616:1: x", std::nullopt},
        {"parse error at f: 1:2: x", std::nullopt},
        {" parse error at f:1:2: x", std::nullopt},
        {"Parse error at f:1:2: x", std::nullopt},
        {"parse error  at f:1:2: x", std::nullopt},
        {"parse errors at f:1:2: x", std::nullopt},
        {"semantic warning at f:1:2: x", std::nullopt},
        {"SemanticWarning at line x: m", std::nullopt},
        {"SemanticWarning at line 7 m", std::nullopt},
        {"SemanticWarning at line : m", std::nullopt},
        {"semanticWarning at line 7: m", std::nullopt},
        {"", std::nullopt},
        {"Compilation failed.", std::nullopt},
    };
    // Any line that does not match exactly, including differences in case, spacing or leading
    // blanks, gives nullopt rather than an error.
    for (const Case& c : cases) {
        EXPECT_EQ(parse_runtime_diagnostic_line(c.line), c.expected) << c.line;
    }
}

TEST(RuntimeDiagnosticLine, ReadsEveryLineInOrder) {
    // The lines are split on LF with a trailing CR dropped. Empty and unmatched lines are skipped,
    // and the last line is read even without a final newline.
    EXPECT_EQ(parse_runtime_diagnostics("noise\r\nparse error at f:1:2: a\r\n\nSemanticWarning at line 3: b\r\n"
                                        "lex error at f:4:5: c"),
              (std::vector<ParserDiagnostic>{error("parse error", "a", 1, 2), warning("b", 3),
                                             error("lex error", "c", 4, 5)}));
}

// The whole text goes to the runtime as a single argument after --lint -e, and diagnostics are
// read from its standard error. The fake is driven by the "#!lint" lines: a non-diagnostic line
// yields nothing.
TEST(LintText, RunsTheRuntimeOnTheWholeTextAndReadsStandardError) {
    ScratchDir scratch;
    Toolchain toolchain;
    toolchain.runtime = install_fake(scratch / "bin", "vesk");
    const std::string text =
        "module demo;\n"
        "#!lint parse error at -e:2:7: unexpected token\n"
        "say \"$x; `rm -rf /`\";\n"
        "#!lint SemanticWarning at line 3: unused variable\n"
        "#!lint not a diagnostic\n";
    const auto diagnostics = toolchain.lint_text(text);
    ASSERT_TRUE(diagnostics.has_value()) << diagnostics.error().message();
    EXPECT_EQ(*diagnostics, (std::vector<ParserDiagnostic>{error("parse error", "unexpected token", 2, 7),
                                                           warning("unused variable", 3)}));
    // The text arrives as one unchanged argument, with its quotes, $ and backticks, so nothing in
    // it is interpreted on the way.
    EXPECT_EQ(recorded_arguments(*toolchain.runtime), (std::vector<std::string>{"--lint", "-e", text}));

    // A run that reports nothing gives an empty list, not an error.
    const auto clean = toolchain.lint_text("module clean;\n");
    ASSERT_TRUE(clean.has_value());
    EXPECT_TRUE(clean->empty());
}

TEST(LintText, FailsWithoutARuntimeOrWhenItCannotStart) {
    const auto missing = Toolchain{}.lint_text("x");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "vesk was not found");

    Toolchain gone;
    // A configured path that cannot be started gives a start failure naming the path, distinct
    // from the not-found message above.
    gone.runtime = "/nonexistent/vesk";
    const auto failed = gone.lint_text("x");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "could not run `/nonexistent/vesk`: No such file or directory");
}

}  // namespace
}  // namespace vesk::toolchain
