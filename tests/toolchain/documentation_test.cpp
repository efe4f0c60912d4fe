// Rendering documentation with "pod_parse" or "veskdoc.pl", and the choice between them.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::toolchain {
namespace {

namespace fs = std::filesystem;
using testing::install_fake;
using testing::recorded_arguments;
using testing::recorded_environment;
using testing::script_fake;
using testing::ScratchDir;
using testing::write_file;

constexpr std::string_view documented_module =
    "module demo;\n"
    "=head1 NAME\n"
    "\n"
    "demo - shows things\n"
    "=cut\n"
    "fn shown() {}\n";

// Fixture for each renderer test. It makes a scratch bin directory holding fake pod_parse and
// veskdoc.pl programs, writes documented_module to lib/demo.vkm and builds a Toolchain that knows
// only the renderers its constructor flags select.
struct Renderers {
    ScratchDir scratch;
    // Members initialise in declaration order, so scratch must stay above every path built from
    // it.
    fs::path bin = scratch.make_directory("bin");
    fs::path pod_parse = install_fake(bin, "pod_parse");
    // Both fakes are always installed on disk. A false constructor flag only leaves the Toolchain
    // field unset, which is how "not installed" is modelled.
    fs::path veskdoc = install_fake(bin, "veskdoc.pl");
    fs::path file = scratch / "lib/demo.vkm";
    // A default Toolchain knows no renderer. Calling render_docs with neither field set fails with
    // DocumentationRendererNotFound.
    Toolchain toolchain;

    Renderers(bool with_pod_parse, bool with_veskdoc) {
        write_file(file, documented_module);
        if (with_pod_parse) toolchain.pod_parse = pod_parse;
        if (with_veskdoc) toolchain.veskdoc = veskdoc;
    }
    // A fake that was never started has no recorded arguments, so this tells whether the program
    // ran at all.
    bool ran(const fs::path& program) const { return recorded_arguments(program).has_value(); }
    // Looks for the exact entry PAGER=cat in the environment the fake recorded. veskdoc.pl runs
    // are given it and pod_parse runs are not.
    bool pager_was_cat(const fs::path& program) const {
        const auto env = recorded_environment(program);
        return std::find(env.begin(), env.end(), "PAGER=cat") != env.end();
    }
};

// With both renderers known, pod_parse alone runs, with -f markdown before the file. render_docs
// keeps its output untrimmed, trailing newline included.
TEST(RenderDocs, PrefersPodParse) {
    Renderers r(true, true);
    const auto output = r.toolchain.render_docs(r.file);
    ASSERT_TRUE(output.has_value());
    EXPECT_TRUE(output->success);
    EXPECT_EQ(output->stdout, "# NAME\n\ndemo - shows things\n");
    // The reported command lists the program path first, then every argument in the order passed.
    EXPECT_EQ(output->command, (std::vector<std::string>{r.pod_parse.string(), "-f", "markdown", r.file.string()}));
    EXPECT_FALSE(r.pager_was_cat(r.pod_parse));
    EXPECT_FALSE(r.ran(r.veskdoc));
}

// Each case reaches veskdoc.pl by a different route: pod_parse exits 1, pod_parse points at a file
// that cannot be started, or pod_parse is not configured. The fallback result must be the same
// every time.
TEST(RenderDocs, FallsBackToVeskdocWithPagerCat) {
    struct Case {
        std::string name;
        bool pod_parse_installed;
        bool pod_parse_startable;
    };
    for (const Case& c : std::vector<Case>{{"pod_parse fails", true, true},
                                           {"pod_parse cannot start", true, false},
                                           {"no pod_parse", false, true}}) {
        Renderers r(c.pod_parse_installed, true);
        if (c.pod_parse_startable) {
            // Makes the pod_parse fake exit with status 1, printing nothing to standard output and
            // one line to standard error.
            script_fake(r.pod_parse, 1, "", "pod_parse: broken\n");
        } else {
            // Keeps the field set but points it at a path that does not exist, so the run fails to
            // start rather than being skipped.
            r.toolchain.pod_parse = r.bin / "missing";
        }
        const auto output = r.toolchain.render_docs(r.file);
        ASSERT_TRUE(output.has_value()) << c.name;
        EXPECT_TRUE(output->success) << c.name;
        EXPECT_EQ(output->command, (std::vector<std::string>{r.veskdoc.string(), r.file.string()})) << c.name;
        // veskdoc.pl output arrives as printed, including the four-space indentation of the blank
        // line.
        EXPECT_EQ(output->stdout, "NAME\n    \n    demo - shows things\n") << c.name;
        EXPECT_TRUE(r.pager_was_cat(r.veskdoc)) << c.name;
    }
}

// Without veskdoc.pl, each way pod_parse can go wrong is reported differently, and a lone
// veskdoc.pl is treated the same way.
TEST(RenderDocs, WithoutAFallbackReportsWhatHappened) {
    {
        Renderers r(true, false);
        // Exit status 3 with some standard output. A renderer that ran counts as an answer even
        // when it failed.
        script_fake(r.pod_parse, 3, "partial\n", "pod_parse: broken\n");
        const auto output = r.toolchain.render_docs(r.file);
        ASSERT_TRUE(output.has_value());  // the failed run itself is the answer
        EXPECT_FALSE(output->success);
        // The status text reads "exit status: N". Error messages later embed it whole.
        EXPECT_EQ(output->status, "exit status: 3");
        EXPECT_EQ(output->stderr, "pod_parse: broken\n");
    }
    {
        Renderers r(true, false);
        // When pod_parse cannot start and there is no fallback, the error is the not-found
        // message, not a start failure.
        r.toolchain.pod_parse = r.bin / "missing";
        const auto output = r.toolchain.render_docs(r.file);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error().message(), "neither pod_parse nor veskdoc.pl was found");
    }
    {
        Renderers r(false, false);
        const auto output = r.toolchain.render_docs(r.file);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error().kind, ToolchainError::Kind::DocumentationRendererNotFound);
    }
    {
        Renderers r(false, true);
        // A lone veskdoc.pl that cannot start reports the start failure, naming the path and the
        // system error text. This differs from the pod_parse case above.
        r.toolchain.veskdoc = r.bin / "missing.pl";
        const auto output = r.toolchain.render_docs(r.file);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error().message(),
                  "could not run `" + (r.bin / "missing.pl").string() + "`: No such file or directory");
    }
    {
        Renderers r(false, true);
        // A failed veskdoc.pl run is still a value, with success false.
        script_fake(r.veskdoc, 1, "", "no docs\n");
        const auto output = r.toolchain.render_docs(r.file);
        ASSERT_TRUE(output.has_value());
        EXPECT_FALSE(output->success);
    }
}

// pod_parse runs only when some line begins, in its first column, with "=" and a lowercase
// command. Missing files, non-UTF-8 files and output that is only white space give nullopt rather
// than an error. The result is trimmed: the same fake's "# NAME\n\ndemo - shows things\n" comes
// back without its final newline.
TEST(RenderPodMarkdown, RendersOnlyFilesWithPodCommandLines) {
    struct Case {
        std::string name;
        std::string contents;  // empty: the file does not exist
        bool renders;          // whether a renderer runs at all
        std::optional<std::string> markdown;
    };
    const std::vector<Case> cases = {
        {"a head line", std::string(documented_module), true, "# NAME\n\ndemo - shows things"},
        {"a pod line", "=pod\n\n  Body text.  \n\n=cut\n", true, "Body text."},
        {"CRLF lines", "=pod\r\nBody\r\n=cut\r\n", true, "Body"},
        {"renders to white space only", "=pod\n\n   \n=cut\n", true, std::nullopt},
        {"indented command lines", "  =head1 NAME\n\t=pod\n", false, std::nullopt},
        {"command later in a line", "x =pod\n# =head1\n", false, std::nullopt},
        {"upper case is not a command", "=POD\n=Head1 X\n", false, std::nullopt},
        {"no such file", "", false, std::nullopt},
        {"not UTF-8", "=pod\n\xff\xfe\n", false, std::nullopt},
    };
    for (const Case& c : cases) {
        Renderers r(true, true);
        // Drops the file the fixture wrote, so an empty contents field really leaves no file.
        fs::remove(r.file);
        if (!c.contents.empty()) write_file(r.file, c.contents);
        const auto markdown = r.toolchain.render_pod_markdown(r.file);
        // Even the missing-file case must produce a value, so any error here fails the test and
        // shows its message.
        ASSERT_TRUE(markdown.has_value()) << c.name << ": " << markdown.error().message();
        EXPECT_EQ(*markdown, c.markdown) << c.name;
        // pod_parse succeeds or is never needed in every case, so veskdoc.pl must never start.
        EXPECT_FALSE(r.ran(r.veskdoc)) << c.name;
        EXPECT_EQ(r.ran(r.pod_parse), c.renders) << c.name;
    }
}

TEST(RenderPodMarkdown, ChoosesTheRendererAndReportsFailures) {
    // "exit status" appears twice because the status text "exit status: 4" is embedded in a
    // message that already says it. pod_parse's standard error "\n pod_parse: broken \n" appears
    // trimmed.
    const std::string pod_parse_failed = "documentation renderer failed with exit status exit status: 4: pod_parse: broken";
    struct Case {
        std::string name;
        bool pod_parse;
        int pod_parse_status;  // -1: cannot start
        bool veskdoc;
        int veskdoc_status;  // -1: cannot start
        // Successful cases compare the Markdown text. Failures compare "error: " followed by the
        // error's message.
        std::string result;  // markdown, or "error: {message}"
    };
    const std::vector<Case> cases = {
        {"pod_parse works", true, 0, true, 0, "# NAME\n\ndemo - shows things"},
        {"pod_parse fails, veskdoc works", true, 4, true, 0, "NAME\n    \n    demo - shows things"},
        {"pod_parse cannot start, veskdoc works", true, -1, true, 0, "NAME\n    \n    demo - shows things"},
        {"only veskdoc", false, 0, true, 0, "NAME\n    \n    demo - shows things"},
        {"pod_parse fails alone", true, 4, false, 0, "error: " + pod_parse_failed},
        {"pod_parse cannot start alone", true, -1, false, 0, "error: could not run documentation renderer `{bin}/missing`: No such file or directory"},
        {"both fail", true, 4, true, 5, "error: documentation renderer failed with exit status exit status: 5: veskdoc: broken"},
        {"veskdoc cannot start", false, 0, true, -1, "error: could not run documentation renderer `{bin}/missing`: No such file or directory"},
        {"neither", false, 0, false, 0, "error: neither pod_parse nor veskdoc.pl was found"},
    };
    for (const Case& c : cases) {
        Renderers r(c.pod_parse, c.veskdoc);
        // A positive status scripts a failing run whose standard output must be discarded. Status
        // 0 keeps the fake's normal rendering.
        if (c.pod_parse_status > 0) script_fake(r.pod_parse, c.pod_parse_status, "ignored", "\n pod_parse: broken \n");
        // Applies only to a configured pod_parse. For "only veskdoc", status 0 with the field
        // unset means absent, not unstartable.
        if (c.pod_parse && c.pod_parse_status < 0) r.toolchain.pod_parse = r.bin / "missing";
        if (c.veskdoc_status > 0) script_fake(r.veskdoc, c.veskdoc_status, "ignored", "veskdoc: broken\n");
        if (c.veskdoc && c.veskdoc_status < 0) r.toolchain.veskdoc = r.bin / "missing";
        const auto markdown = r.toolchain.render_pod_markdown(r.file);
        // A nullopt result becomes "(none)", which no case expects. A file that renders to nothing
        // therefore fails these cases.
        const std::string got = markdown ? markdown->value_or("(none)") : "error: " + markdown.error().message();
        std::string expected = c.result;
        // Both unstartable paths are bin/missing. Putting the per-run scratch directory in place
        // of the {bin} placeholder makes the expected message exact.
        if (const std::size_t at = expected.find("{bin}"); at != std::string::npos) {
            expected.replace(at, 5, r.bin.string());
        }
        EXPECT_EQ(got, expected) << c.name;
        // veskdoc.pl gets only the file as its argument and PAGER=cat. pod_parse gets -f markdown
        // before the file and no PAGER=cat.
        if (r.ran(r.veskdoc)) {
            EXPECT_EQ(recorded_arguments(r.veskdoc), std::vector<std::string>{r.file.string()}) << c.name;
            EXPECT_TRUE(r.pager_was_cat(r.veskdoc)) << c.name;
        }
        if (r.ran(r.pod_parse)) {
            EXPECT_EQ(recorded_arguments(r.pod_parse), (std::vector<std::string>{"-f", "markdown", r.file.string()}))
                << c.name;
            EXPECT_FALSE(r.pager_was_cat(r.pod_parse)) << c.name;
        }
    }
}

// run_documentation_command puts the given arguments before the file and may add one environment
// variable. On success it returns standard output untouched. On failure it returns
// documentation_failed with the status text and trimmed standard error, dropping standard output.
TEST(RunDocumentationCommand, GivesUntrimmedOutputOrTheFailure) {
    ScratchDir scratch;
    const fs::path program = install_fake(scratch / "bin", "veskdoc.pl");
    script_fake(program, 0, "\n  text  \n");
    EXPECT_EQ(run_documentation_command(program, {"-a", "b"}, scratch / "f.vkm", EnvVar{"PAGER", "cat"}),
              "\n  text  \n");
    EXPECT_EQ(recorded_arguments(program), (std::vector<std::string>{"-a", "b", (scratch / "f.vkm").string()}));
    // Exit status 9 makes the run fail: "out" is discarded and "\t why \n" becomes "why".
    script_fake(program, 9, "out", "\t why \n");
    EXPECT_EQ(run_documentation_command(program, {}, scratch / "f.vkm", std::nullopt),
              std::unexpected(ToolchainError::documentation_failed("exit status: 9", "why")));
}

}  // namespace
}  // namespace vesk::toolchain
