/*
 * Tests toolchain discovery. CandidatePaths builds bin and module directory lists from environment
 * maps and finds executables in them, RuntimeInfo::parse reads a runtime's "-V" output, and
 * Toolchain::discover_with and discover combine both. The doctor report formats the result. Fake
 * programs from test_support are installed in scratch directories, scripted, and checked for the
 * arguments and environment they were run with. Tests depending on /usr/local/bin or
 * /var/lib/vesk/modules skip or guard their checks when the machine has real installs there.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/environment.hpp"
#include "support/module_directories.hpp"
#include "test_support.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::toolchain {
namespace {

using testing::install_fake;
using testing::recorded_arguments;
using testing::recorded_environment;
using testing::script_fake;
using testing::ScratchDir;
using testing::ScopedEnv;
using testing::write_file;
using support::environment_from;
namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;
using Paths = std::vector<fs::path>;

// These are the six program names discovery looks for, in the same order as the doctor report
// lists them.
const std::vector<std::string> all_programs = {"vesk", "vesk-tidy.pl", "pod_parse", "veskdoc.pl", "veskprove",
                                               "veskbox"};

TEST(CandidatePaths, SearchesPathThenHomeThenUsrLocalBinOnceEach) {
    struct Case {
        std::string name;
        Env env;
        Paths bin_dirs;
        Paths module_dirs;
    };
    // Expected rule: PATH entries in order without repeats, then $HOME/.vesk/bin when HOME is set,
    // then /usr/local/bin unless already present. Module directories are $HOME/.vesk/modules, then
    // /var/lib/vesk/modules. In the fourth case "/a/b", "/a//b/" and "/a/./b" compare equal and
    // the first spelling is kept, and "/usr/local/bin/" keeps its slash yet still stops the
    // default from being appended.
    const std::vector<Case> cases = {
        {"nothing set", {}, {"/usr/local/bin"}, {"/var/lib/vesk/modules"}},
        {"PATH order kept, repeats dropped",
         {{"PATH", "/b:/a:/b:/c"}},
         {"/b", "/a", "/c", "/usr/local/bin"},
         {"/var/lib/vesk/modules"}},
        {"/usr/local/bin at its PATH position only",
         {{"PATH", "/a:/usr/local/bin:/b"}, {"HOME", "/home/u"}},
         {"/a", "/usr/local/bin", "/b", "/home/u/.vesk/bin"},
         {"/home/u/.vesk/modules", "/var/lib/vesk/modules"}},
        {"paths equal component by component are one",
         {{"PATH", "/a/b:/a//b/:/a/./b:/usr/local/bin/"}},
         {"/a/b", "/usr/local/bin/"},
         {"/var/lib/vesk/modules"}},
        {"HOME's bin already on PATH",
         {{"PATH", "/home/u/.vesk/bin:/x"}, {"HOME", "/home/u"}},
         {"/home/u/.vesk/bin", "/x", "/usr/local/bin"},
         {"/home/u/.vesk/modules", "/var/lib/vesk/modules"}},
    };
    for (const Case& c : cases) {
        // Each case's name is streamed into its failure messages so a failing row can be
        // identified.
        const CandidatePaths candidates = CandidatePaths::from_environment(environment_from(c.env));
        EXPECT_EQ(candidates.bin_dirs, c.bin_dirs) << c.name;
        EXPECT_EQ(candidates.module_dirs, c.module_dirs) << c.name;
    }
}

TEST(CandidatePaths, FindTakesTheFirstExecutableRegularFile) {
    ScratchDir scratch;
    // first: not executable; second: a directory of that name; third: a link to an
    // executable with only the group execute bit; fourth: a plain executable.
    write_file(scratch / "first/vesk", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
    // A directory named like the program must not be taken even though directories carry execute
    // bits.
    scratch.make_directory("second/vesk");
    write_file(scratch / "target/real-vesk", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::group_exec);
    scratch.make_directory("third");
    fs::create_symlink(scratch / "target/real-vesk", scratch / "third/vesk");
    write_file(scratch / "fourth/vesk", "#!/bin/sh\n", testing::executable);

    CandidatePaths candidates;
    candidates.bin_dirs = {scratch / "missing", scratch / "first", scratch / "second", scratch / "third",
                           scratch / "fourth"};
    // The missing directory, the non-executable file and the directory are passed over. The
    // symlink counts because its target is a regular file with any execute bit set, and the link's
    // path is returned, not its target's.
    EXPECT_EQ(candidates.find("vesk"), scratch / "third/vesk");

    candidates.bin_dirs = {scratch / "first", scratch / "second", scratch / "fourth"};
    EXPECT_EQ(candidates.find("vesk"), scratch / "fourth/vesk");

    candidates.bin_dirs = {scratch / "first", scratch / "second"};
    EXPECT_EQ(candidates.find("vesk"), std::nullopt);

    // A link to nothing is neither regular nor executable, so it is not found.
    fs::create_symlink(scratch / "nowhere", scratch / "dangling");
    candidates.bin_dirs = {scratch.path()};
    EXPECT_EQ(candidates.find("dangling"), std::nullopt);
}

TEST(RuntimeInfo, ParsesVersionAndSearchPathSection) {
    ScratchDir scratch;
    const std::string d1 = scratch.make_directory("d1").string();
    const std::string d2 = scratch.make_directory("d2").string();
    const std::string d3 = scratch.make_directory("d3").string();
    struct Case {
        std::string name;
        std::string output;
        std::optional<std::string> version;
        Paths paths;
    };
    // Rules these rows fix: the version is the first non-blank line, trimmed. A line equal, after
    // trimming, to "lib search paths:" or "module search paths:" opens the section, and its
    // indented lines are trimmed paths. Blank lines before the first path are skipped, while a
    // blank or unindented line after a path ends reading. Paths that are missing, files, or
    // repeats (trailing slash included) are dropped.
    const std::vector<Case> cases = {
        {"empty output", "", std::nullopt, {}},
        {"only blank lines", "\n  \n\t\n", std::nullopt, {}},
        {"lib header", "vesk v5.8\nlib search paths:\n  " + d1 + "\n\t" + d2 + "\n", "vesk v5.8", {d1, d2}},
        {"module header", "vesk v5.8\n\nmodule search paths:\n    " + d2 + "  \n", "vesk v5.8", {d2}},
        {"version is the first non-blank line, trimmed", "\n   \n  vesk v6 (x)  \r\nmore\n", "vesk v6 (x)", {}},
        {"the header can be the version line", "lib search paths:\n  " + d1, "lib search paths:", {d1}},
        {"indented header line still opens the section", "v\n  module search paths:\n  " + d1, "v", {d1}},
        {"indented lines before a header are ignored", "v\n  " + d3 + "\nlib search paths:\n  " + d1, "v", {d1}},
        {"a blank line after paths ends the reading",
         "v\nlib search paths:\n  " + d1 + "\n\n  " + d2 + "\n",
         "v",
         {d1}},
        {"blank lines before the first path are skipped",
         "v\nlib search paths:\n\n  \n  " + d1 + "\n\n  " + d2,
         "v",
         {d1}},
        {"an unindented line ends the reading", "v\nlib search paths:\n  " + d1 + "\nbuilt\n  " + d2, "v", {d1}},
        {"a later header keeps the section open",
         "v\nlib search paths:\n  " + d1 + "\nmodule search paths:\n  " + d2,
         "v",
         {d1, d2}},
        {"missing directories and files dropped",
         "v\nlib search paths:\n  /no/such/dir\n  " + d1 + "\n  " + scratch.path().string() + "/file\n",
         "v",
         {d1}},
        {"duplicates dropped, first kept", "v\nlib search paths:\n  " + d2 + "\n  " + d1 + "\n  " + d2 + "/\n",
         "v",
         {d2, d1}},
        {"CRLF line ends", "v\r\nlib search paths:\r\n  " + d1 + "\r\n\r\n  " + d2 + "\r\n", "v", {d1}},
        {"header must match exactly", "v\nLib search paths:\n  " + d1 + "\nlib search paths\n  " + d2, "v", {}},
    };
    // The file is written before parsing so that its row is dropped for being a file rather than
    // for being missing.
    write_file(scratch / "file", "x");
    for (const Case& c : cases) {
        const RuntimeInfo info = RuntimeInfo::parse(c.output);
        EXPECT_EQ(info.version, c.version) << c.name;
        EXPECT_EQ(info.module_search_paths, c.paths) << c.name;
    }
}

TEST(Discover, WithNothingInstalledEveryReportLineSaysNotFound) {
    for (const char* program : {"vesk", "vesk-tidy.pl", "pod_parse", "veskdoc.pl", "veskprove", "veskbox"}) {
        // Default directories are always candidates, so a real install would be found and the
        // expected empty report would not hold.
        if (fs::exists(fs::path("/usr/local/bin") / program)) GTEST_SKIP() << "this machine has " << program;
    }
    if (fs::exists("/var/lib/vesk/modules")) GTEST_SKIP() << "this machine has installed modules";
    ScratchDir scratch;
    // PATH names an empty directory and HOME is unset, so no candidate directory holds anything.
    const Toolchain toolchain = Toolchain::discover_with(environment_from({{"PATH", scratch.path().string()}}));
    EXPECT_EQ(toolchain, Toolchain{});
    // Every missing item gives "name: not found", ten lines in a fixed order.
    EXPECT_EQ(toolchain.doctor_lines(),
              (std::vector<std::string>{"vesk: not found", "vesk version: not found", "vesk-tidy.pl: not found",
                                        "pod_parse: not found", "veskdoc.pl: not found", "veskprove: not found",
                                        "veskbox: not found", "module search paths: not found",
                                        "VESK_STDLIB: not found", "installed modules: not found"}));
}

TEST(Discover, FindsEveryProgramAndAsksTheRuntimeForItsSearchPaths) {
    ScratchDir scratch;
    const fs::path bin = scratch.make_directory("bin");
    for (const std::string& program : all_programs) install_fake(bin, program);
    const fs::path lib1 = scratch.make_directory("lib1");
    const fs::path lib2 = scratch.make_directory("lib2");
    const fs::path stdlib = scratch.make_directory("stdlib");
    const fs::path home = scratch.make_directory("home");
    const fs::path home_modules = scratch.make_directory("home/.vesk/modules");

    // The first PATH entry does not exist and is passed over. VESKLIB names lib2 twice, and PAGER
    // and EDITOR are set only to check they are not forwarded.
    const Env env = {{"PATH", scratch.path().string() + "/empty:" + bin.string()},
                     {"HOME", home.string()},
                     {"VESKLIB", lib2.string() + ":" + lib1.string() + ":" + lib2.string()},
                     {"VESK_STDLIB", stdlib.string()},
                     {"PERL5LIB", "/perl"},
                     {"PAGER", "less"},
                     {"EDITOR", "vi"}};
    const Toolchain toolchain = Toolchain::discover_with(environment_from(env));

    EXPECT_EQ(toolchain.runtime, bin / "vesk");
    EXPECT_EQ(toolchain.runtime_version, "vesk v5.8.1 (test stand-in)");
    EXPECT_EQ(toolchain.vesk_tidy, bin / "vesk-tidy.pl");
    EXPECT_EQ(toolchain.pod_parse, bin / "pod_parse");
    EXPECT_EQ(toolchain.veskdoc, bin / "veskdoc.pl");
    EXPECT_EQ(toolchain.veskprove, bin / "veskprove");
    EXPECT_EQ(toolchain.veskbox, bin / "veskbox");
    EXPECT_EQ(toolchain.module_search_paths, (Paths{lib2, lib1}));  // as the runtime reported them
    EXPECT_EQ(toolchain.stdlib_dir, stdlib);
    EXPECT_EQ(toolchain.installed_module_dirs, Paths{home_modules});

    // The runtime ran once with "-V" alone and with only the passed variables.
    EXPECT_EQ(recorded_arguments(bin / "vesk"), std::vector<std::string>{"-V"});
    // Only these five variables reach the runtime, in sorted order, and PAGER and EDITOR are left
    // out.
    EXPECT_EQ(recorded_environment(bin / "vesk"),
              (std::vector<std::string>{"HOME=" + home.string(), "PATH=" + env.at("PATH"), "PERL5LIB=/perl",
                                        "VESK_STDLIB=" + stdlib.string(), "VESKLIB=" + env.at("VESKLIB")}));
    // No other program was run by discovery.
    for (const std::string& program : all_programs) {
        if (program != "vesk") {
            // A program that recorded no arguments never ran.
            EXPECT_EQ(recorded_arguments(bin / program), std::nullopt) << program;
        }
    }

    // Path lists are joined by ", " in their discovery order.
    EXPECT_EQ(toolchain.doctor_lines(),
              (std::vector<std::string>{
                  "vesk: " + (bin / "vesk").string(),
                  "vesk version: vesk v5.8.1 (test stand-in)",
                  "vesk-tidy.pl: " + (bin / "vesk-tidy.pl").string(),
                  "pod_parse: " + (bin / "pod_parse").string(),
                  "veskdoc.pl: " + (bin / "veskdoc.pl").string(),
                  "veskprove: " + (bin / "veskprove").string(),
                  "veskbox: " + (bin / "veskbox").string(),
                  "module search paths: " + lib2.string() + ", " + lib1.string(),
                  "VESK_STDLIB: " + stdlib.string(),
                  "installed modules: " + home_modules.string(),
              }));
}

TEST(Discover, ProgramsUnderHomeAreFound) {
    ScratchDir scratch;
    const fs::path home = scratch.make_directory("home");
    install_fake(home / ".vesk/bin", "veskbox");
    const Toolchain toolchain =
        Toolchain::discover_with(environment_from({{"PATH", scratch.path().string()}, {"HOME", home.string()}}));
    // $HOME/.vesk/bin is searched even when PATH does not contain it.
    EXPECT_EQ(toolchain.veskbox, home / ".vesk/bin/veskbox");
}

// Without search paths from the runtime: "VESKLIB" entries, the default installed-module
// directories, then "VESK_STDLIB"; duplicates and missing directories dropped.
TEST(Discover, FallsBackWhenTheRuntimeGivesNoSearchPaths) {
    ScratchDir scratch;
    const fs::path bin = scratch.make_directory("bin");
    const fs::path lib1 = scratch.make_directory("lib1");
    const fs::path lib2 = scratch.make_directory("lib2");
    const fs::path stdlib = scratch.make_directory("stdlib");
    const fs::path home = scratch.make_directory("home");
    const fs::path home_modules = scratch.make_directory("home/.vesk/modules");
    const Env env = {{"PATH", bin.string()},
                     {"HOME", home.string()},
                     {"VESKLIB", lib2.string() + ":" + (scratch / "missing").string() + "::" + stdlib.string() + ":" +
                                     lib1.string() + ":" + lib2.string() + "/"},
                     {"VESK_STDLIB", stdlib.string()}};
    // Taking VESKLIB in order and dropping the missing, empty and repeated entries gives lib2,
    // stdlib, lib1; home_modules follows, and VESK_STDLIB adds nothing because stdlib is already
    // listed.
    const Paths fallback = {lib2, stdlib, lib1, home_modules};

    struct Case {
        std::string name;
        bool installed;
        std::optional<int> status;  // scripted exit status of the runtime
        std::string out;
        std::optional<std::string> version;
    };
    // A failing runtime yields no version even when it printed one, and empty output yields none.
    // A version with no usable search paths is kept, but the fallback list is still used.
    const std::vector<Case> cases = {
        {"no runtime", false, std::nullopt, "", std::nullopt},
        {"runtime fails", true, 1, "vesk v9\nlib search paths:\n  " + lib1.string() + "\n", std::nullopt},
        {"runtime lists only missing directories", true, 0, "vesk v9\nlib search paths:\n  /no/such\n", "vesk v9"},
        {"runtime lists no section", true, 0, "vesk v9\n", "vesk v9"},
        {"runtime prints nothing", true, 0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The bin directory is rebuilt for each case so that an earlier case's fake runtime cannot
        // affect the next one.
        fs::remove_all(bin);
        fs::create_directories(bin);
        if (c.installed) {
            const fs::path vesk = install_fake(bin, "vesk");
            if (c.status) script_fake(vesk, *c.status, c.out, "noise on standard error\n");
        }
        const Toolchain toolchain = Toolchain::discover_with(environment_from(env));
        EXPECT_EQ(toolchain.runtime_version, c.version) << c.name;
        EXPECT_EQ(toolchain.module_search_paths, fallback) << c.name;
    }
}

TEST(Discover, StdlibAndInstalledDirectoriesMustExist) {
    ScratchDir scratch;
    write_file(scratch / "stdlib-file", "x");
    struct Case {
        std::string name;
        Env env;
        std::optional<fs::path> stdlib;
    };
    const std::vector<Case> cases = {
        {"unset", {}, std::nullopt},
        {"a file", {{"VESK_STDLIB", (scratch / "stdlib-file").string()}}, std::nullopt},
        {"missing", {{"VESK_STDLIB", (scratch / "nope").string()}}, std::nullopt},
        {"a directory", {{"VESK_STDLIB", scratch.path().string()}}, scratch.path()},
    };
    for (Case c : cases) {
        // PATH and HOME point at directories that do not exist, so only the VESK_STDLIB value can
        // vary the result.
        c.env["PATH"] = (scratch / "bin").string();
        c.env["HOME"] = (scratch / "home-without-modules").string();
        const Toolchain toolchain = Toolchain::discover_with(environment_from(c.env));
        EXPECT_EQ(toolchain.stdlib_dir, c.stdlib) << c.name;
        // A machine with the default module directory installed would list it, so this check only
        // runs without it.
        if (!fs::exists("/var/lib/vesk/modules")) {
            EXPECT_EQ(toolchain.installed_module_dirs, Paths{}) << c.name;
        }
    }
}

TEST(Discover, ReadsTheProcessEnvironment) {
    ScratchDir scratch;
    const fs::path bin = scratch.make_directory("bin");
    install_fake(bin, "vesk");
    install_fake(bin, "veskprove");
    const fs::path lib = scratch.make_directory("lib");
    ScopedEnv path("PATH", bin.string());
    ScopedEnv vesklib("VESKLIB", lib.string());
    // std::nullopt leaves VESK_STDLIB unset for this test.
    ScopedEnv stdlib("VESK_STDLIB", std::nullopt);
    // discover takes its variables from the process environment set above rather than from a
    // passed map.
    const Toolchain toolchain = Toolchain::discover({scratch / "workspace"});
    EXPECT_EQ(toolchain.runtime, bin / "vesk");
    EXPECT_EQ(toolchain.veskprove, bin / "veskprove");
    EXPECT_EQ(toolchain.module_search_paths, Paths{lib});
}

TEST(DoctorReport, FormatsPathLists) {
    // An empty list is reported as "not found". Paths are joined by ", " as they are, with spaces
    // unquoted and relative paths left relative.
    EXPECT_EQ(format_paths("installed modules", {}), "installed modules: not found");
    EXPECT_EQ(format_paths("module search paths", {"/a"}), "module search paths: /a");
    EXPECT_EQ(format_paths("module search paths", {"/a", "/b c", "rel/d"}), "module search paths: /a, /b c, rel/d");
    // A path that is not UTF-8 is shown with a replacement character.
    EXPECT_EQ(format_paths("x", {fs::path("/bad\xff/dir")}), "x: /bad\xEF\xBF\xBD/dir");
}

TEST(DoctorReport, ListsTheTenLinesInOrder) {
    // Members left unset appear as "not found", and the version line shows runtime_version as
    // given.
    Toolchain toolchain;
    toolchain.runtime = "/opt/vesk/bin/vesk";
    toolchain.runtime_version = "vesk v5";
    toolchain.veskdoc = "/opt/vesk/bin/veskdoc.pl";
    toolchain.module_search_paths = {"/m1", "/m2"};
    toolchain.installed_module_dirs = {"/var/lib/vesk/modules"};
    EXPECT_EQ(toolchain.doctor_lines(),
              (std::vector<std::string>{"vesk: /opt/vesk/bin/vesk", "vesk version: vesk v5", "vesk-tidy.pl: not found",
                                        "pod_parse: not found", "veskdoc.pl: /opt/vesk/bin/veskdoc.pl",
                                        "veskprove: not found", "veskbox: not found",
                                        "module search paths: /m1, /m2", "VESK_STDLIB: not found",
                                        "installed modules: /var/lib/vesk/modules"}));
}

}  // namespace
}  // namespace vesk::toolchain
