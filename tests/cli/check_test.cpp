// `vesk-lsp check` through the real binary: the text report and its order, the exit statuses,
// the report file, the JSON report against what the in-process server publishes, and the SARIF
// report through the reference validator.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_uri.hpp"
#include "lsp/binary_run.hpp"
#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using vesk::lsp::testing::ProcessRun;
using vesk::lsp::testing::TestWorkspace;

// Metadata that passes every check except the wanted abstract, which is a warning.
constexpr std::string_view metadata_without_abstract = R"({
  "name": "check-fixture",
  "version": "0.1.0",
  "author": "Fixture Authors",
  "license": "MIT",
  "status": "trial",
  "dependencies": {}
}
)";

// Runs `vesk-lsp check` with `args` in `directory`; the program search path is `path_variable`.
ProcessRun check(std::vector<std::string> args, const fs::path& directory,
                 const std::string& path_variable = "/nonexistent-vesk-test-dir") {
    // The subcommand name goes first, so callers pass only options and paths. By default the
    // program search path names a directory the tests never create, so no other program is found
    // unless a test passes its own search path.
    args.insert(args.begin(), "check");
    return vesk::lsp::testing::run(std::move(args), "", false, directory, path_variable);
}

// getline splits on '\n': a trailing newline adds no empty last line, and an empty text gives no
// lines, so the line counts the tests compare are exact.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Binary mode keeps the bytes as written, so a report file compares byte for byte with the stdout
// captured from another run.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A project with findings of every kind the analysis reports, in several files and directories.
void write_project_with_errors(const TestWorkspace& workspace) {
    workspace.write("vesk-distribution.json", metadata_without_abstract);
    // Published in the order syntax, then import: the report sorts them by position.
    workspace.write("scripts/a.vks", "from Gone/Away import x;\nlet y := ;\n");
    workspace.write("scripts/b.vks",
                    "function f(a) {\n  return a;\n}\nfunction f(b) {\n  return b + missing_name;\n}\n");
    workspace.write("tests/t.vks", "function t() {\n  return gone;\n}\n");
    workspace.write("modules/Lib/Clean.vkm", "function helper() {\n  return 1;\n}\n");
    // Not below a directory that workspace indexing walks.
    workspace.write("other/c.vks", "function c() {\n  return nope;\n}\n");
}

TEST(Check, TextReportListsEveryFindingByPathAndPosition) {
    TestWorkspace workspace("check-text");
    write_project_with_errors(workspace);
    // With no path the current directory is checked as the workspace. Five files are counted:
    // a.vks, b.vks, t.vks, Clean.vkm and the metadata file. other/c.vks is not among them.
    const ProcessRun result = check({}, workspace.root());
    // Status 1 means the findings reached the failure threshold. Here the findings are errors and
    // no --fail-on is given.
    EXPECT_EQ(result.status, 1);
    // Each expected line is a prefix and a suffix: the unresolved-import message names the
    // module roots searched, which depend on the machine.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"scripts/a.vks:1:6: error: Could not resolve module `Gone/Away`. ", " [vesk-module unresolved-import]"},
        {"scripts/a.vks:2:7: error: Could not parse this VeskScript syntax [vesk-syntax parse-error]", ""},
        {"scripts/b.vks:4:10: error: Duplicate top-level function `f` [vesk-semantic duplicate-declaration]", ""},
        {"scripts/b.vks:5:14: error: Undefined local `missing_name` [vesk-semantic undefined-local]", ""},
        {"tests/t.vks:2:10: error: Undefined local `gone` [vesk-semantic undefined-local]", ""},
        {"vesk-distribution.json:1:1: warning: vesk-distribution.json should include an upload-friendly abstract "
         "[vesk-package metadata-missing-abstract]",
         ""},
    };
    const std::vector<std::string> lines = lines_of(result.out);
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of expected.
    ASSERT_EQ(lines.size(), expected.size()) << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with(expected[i].first) && lines[i].ends_with(expected[i].second))
            << "line " << i + 1 << ": " << lines[i];
    }
    // The summary goes to stderr, so stdout holds only findings. The 5 errors are 2 in a.vks, 2 in
    // b.vks and 1 in t.vks. Clean.vkm counts as a file but adds no finding.
    EXPECT_EQ(result.err, "checked 5 files: 5 errors, 1 warnings, 0 information, 0 hints\n");

    // A file named on the command line is checked wherever it is; its directory is a root.
    const ProcessRun named = check({"other/c.vks", "scripts/b.vks"}, workspace.root());
    EXPECT_EQ(named.status, 1);
    // c.vks comes before b.vks because the report is ordered by path, not by the order the files
    // were named.
    EXPECT_EQ(lines_of(named.out),
              (std::vector<std::string>{
                  "other/c.vks:2:10: error: Undefined local `nope` [vesk-semantic undefined-local]",
                  "scripts/b.vks:4:10: error: Duplicate top-level function `f` [vesk-semantic duplicate-declaration]",
                  "scripts/b.vks:5:14: error: Undefined local `missing_name` [vesk-semantic undefined-local]",
              }));
    // Only the two named files are checked, so the metadata warning from the full run does not
    // appear.
    EXPECT_EQ(named.err, "checked 2 files: 3 errors, 0 warnings, 0 information, 0 hints\n");

    // Paths are shown relative to the current directory, wherever the checked directory is.
    const ProcessRun from_above = check({"workspace/scripts"}, workspace.root().parent_path());
    // The 4 lines are the two findings each of a.vks and b.vks. t.vks and the metadata file lie
    // outside scripts, and every path keeps the "workspace/" prefix of the current directory.
    EXPECT_EQ(lines_of(from_above.out).size(), 4U) << from_above.out;
    EXPECT_TRUE(from_above.out.starts_with("workspace/scripts/a.vks:1:6: error: ")) << from_above.out;
}

TEST(Check, FailOnDecidesTheExitStatus) {
    TestWorkspace errors("check-fail-errors");
    write_project_with_errors(errors);
    TestWorkspace warnings("check-fail-warnings");
    warnings.write("vesk-distribution.json", metadata_without_abstract);
    warnings.write("modules/Clean.vkm", "function helper() {\n  return 1;\n}\n");
    TestWorkspace clean("check-fail-clean");
    clean.write("modules/Clean.vkm", "function helper() {\n  return 1;\n}\n");

    struct Case {
        const TestWorkspace* project;
        std::vector<std::string> args;
        int status;
    };
    // With errors present, the status is 1 at every threshold except never. The project with only
    // the metadata warning passes by default and at error, and fails at warning and below, so the
    // default threshold acts like error. Bad option values and a --output without its file are
    // usage errors, with status 2.
    const std::vector<Case> cases = {
        {&errors, {}, 1},
        {&errors, {"--fail-on", "error"}, 1},
        {&errors, {"--fail-on", "warning"}, 1},
        {&errors, {"--fail-on", "information"}, 1},
        {&errors, {"--fail-on", "hint"}, 1},
        {&errors, {"--fail-on", "never"}, 0},
        {&warnings, {}, 0},
        {&warnings, {"--fail-on", "error"}, 0},
        {&warnings, {"--fail-on", "warning"}, 1},
        {&warnings, {"--fail-on", "information"}, 1},
        {&warnings, {"--fail-on", "hint"}, 1},
        {&warnings, {"--fail-on", "never"}, 0},
        {&clean, {"--fail-on", "hint"}, 0},
        {&clean, {}, 0},
        // Usage errors.
        {&clean, {"--fail-on", "fatal"}, 2},
        {&clean, {"--format", "xml"}, 2},
        {&clean, {"--jobs", "0"}, 2},
        {&clean, {"--output"}, 2},
    };
    for (const auto& test : cases) {
        std::string shown;
        // The arguments are joined only for the failure message.
        for (const auto& arg : test.args) shown += arg + " ";
        const ProcessRun result = check(test.args, test.project->root());
        EXPECT_EQ(result.status, test.status) << shown << "\n" << result.err;
    }
    // The clean project holds no metadata file, so only Clean.vkm is counted.
    EXPECT_EQ(check({}, clean.root()).err, "checked 1 files: 0 errors, 0 warnings, 0 information, 0 hints\n");
}

TEST(Check, MissingPathFailsWithoutTouchingTheOutput) {
    TestWorkspace workspace("check-missing");
    write_project_with_errors(workspace);
    const fs::path report = workspace.root() / "report.txt";
    // A report already in place shows whether a failed run overwrote or truncated it.
    std::ofstream(report) << "earlier report\n";

    // One existing path and one missing path: the whole run fails with status 2 and writes neither
    // stdout nor the report.
    const ProcessRun result = check({"scripts", "no/such/dir", "--output", report.native()}, workspace.root());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no/such/dir"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(report), "earlier report\n");

    // Nothing but the earlier report is left beside it.
    std::set<std::string> names;
    // Listing the directory shows that no temporary or partial file was left next to the report.
    for (const auto& entry : fs::directory_iterator(workspace.root())) names.insert(entry.path().filename().native());
    EXPECT_EQ(names, (std::set<std::string>{"modules", "other", "report.txt", "scripts", "tests",
                                            "vesk-distribution.json"}));
}

TEST(Check, OutputFileHoldsTheWholeReport) {
    TestWorkspace workspace("check-output");
    write_project_with_errors(workspace);
    // The run to stdout is the reference for the same report written to a file.
    const ProcessRun to_stdout = check({"--format", "json"}, workspace.root());
    ASSERT_EQ(to_stdout.status, 1);

    // The old content is longer than the new report. If the file were written without being
    // truncated, its tail would survive and the comparison below would fail.
    std::ofstream(workspace.root() / "report.json") << "an older, longer report that must not survive\n";
    const ProcessRun to_file = check({"--format", "json", "--output", "report.json"}, workspace.root());
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.out, "");
    // Writing to a file moves only the report: the summary still goes to stderr unchanged.
    EXPECT_EQ(to_file.err, to_stdout.err);
    EXPECT_EQ(read_file(workspace.root() / "report.json"), to_stdout.out);
    // The JSON report is a flat array with one entry per finding: 5 errors plus 1 warning gives 6.
    EXPECT_EQ(json::parse(to_stdout.out).size(), 6U);

    // A report that cannot be written is a failure of the check, not a finding.
    const ProcessRun unwritable = check({"--output", "no/such/dir/report.txt"}, workspace.root());
    // Status 2 separates a failure of the run itself from status 1, which means findings.
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.err.find("no/such/dir/report.txt"), std::string::npos) << unwritable.err;
}

TEST(Check, ModuleRootsAndTheRuntimeParser) {
    TestWorkspace workspace("check-roots");
    workspace.write("scripts/uses.vks", "from Extra/Tool import run;\nrun();\n");
    // The module is written into a lib directory beside the workspace root, outside the workspace
    // the check walks.
    workspace.write("../lib/Extra/Tool.vkm", "function run() {\n  return 1;\n}\n");
    workspace.write("scripts/linted.vks", "#!lint SemanticWarning at line 1: looks odd\nsay 1;\n");

    // Without a module root the import cannot resolve and is reported.
    const ProcessRun without = check({"scripts/uses.vks"}, workspace.root());
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.out.find("[vesk-module unresolved-import]"), std::string::npos) << without.out;
    // Relative to the current directory.
    const ProcessRun with = check({"--module-root", "../lib", "scripts/uses.vks"}, workspace.root());
    EXPECT_EQ(with.status, 0) << with.out;
    EXPECT_EQ(with.out, "");

    // The runtime's parser runs only when asked for, and then needs the runtime.
    workspace.install_stand_ins({"vesk", "record.bash"});
    // The search path is the workspace's bin directory, which holds the programs installed just
    // above.
    const std::string path = workspace.bin().native();
    // Without --runtime-parser the lint line in the script yields no finding, even with the
    // runtime on the search path.
    const ProcessRun not_asked = check({"scripts/linted.vks"}, workspace.root(), path);
    EXPECT_EQ(not_asked.out, "");
    const ProcessRun asked = check({"--runtime-parser", "--fail-on", "warning", "scripts/linted.vks"},
                                   workspace.root(), path);
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(asked.out, "scripts/linted.vks:1:1: warning: looks odd [vesk-parser semantic-warning]\n");
    // With the default search path no runtime is found, so asking for its parser fails the run
    // with status 2, and the message names the program.
    const ProcessRun no_runtime = check({"--runtime-parser", "scripts/linted.vks"}, workspace.root());
    EXPECT_EQ(no_runtime.status, 2);
    EXPECT_NE(no_runtime.err.find("vesk"), std::string::npos) << no_runtime.err;
}

// fs::canonical resolves the path so URIs built from it match those the binary and the server
// compute. It throws if the directory does not exist.
fs::path examples_dir() { return fs::canonical(VESK_EXAMPLES_DIR); }

// The files of examples/ an editor could open: its sources and its metadata file.
std::vector<fs::path> example_files() {
    // Only the metadata file and the files under these three directories are collected. Any other
    // files in examples/ are left out of the comparison.
    std::vector<fs::path> files{examples_dir() / "vesk-distribution.json"};
    for (const char* directory : {"modules", "scripts", "tests"}) {
        for (const auto& entry : fs::recursive_directory_iterator(examples_dir() / directory)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    return files;
}

TEST(Check, ExamplesReportEqualsWhatTheServerPublishes) {
    TestWorkspace environment("check-examples");  // an empty toolchain for the in-process server
    // Run from the parent of examples/, so every reported path starts with "examples/".
    const ProcessRun result = check({"--format", "json", examples_dir().native()}, examples_dir().parent_path());
    ASSERT_EQ(result.status, 1) << result.err;
    std::map<std::string, json> reported;  // by URI, in report order
    for (json entry : json::parse(result.out)) {
        const std::string uri = entry["uri"];
        // "/examples/" is 10 characters, so the substring is the path inside examples/. For a URI
        // ending "/examples/scripts/x.vks" the expected path is "examples/scripts/x.vks".
        EXPECT_EQ(entry["path"], (fs::path("examples") / uri.substr(uri.find("/examples/") + 10)).native());
        // With uri and path removed, each entry has the shape of a published diagnostic and can be
        // compared with one directly.
        entry.erase("uri");
        entry.erase("path");
        // operator[] creates a null json for a new URI, and push_back turns that null into an
        // array.
        reported[uri].push_back(std::move(entry));
    }
    // Each core count gives the same report.
    EXPECT_EQ(check({"--format", "json", "--jobs", "1", examples_dir().native()}, examples_dir().parent_path()).out,
              result.out);

    vesk::lsp::testing::TestClient client;
    // The server's workspace root is examples/, the same directory the check walked.
    client.initialize({{"capabilities", json::object()}, {"rootUri", *vesk::support::path_to_uri(examples_dir())}});
    std::size_t compared = 0;
    for (const fs::path& file : example_files()) {
        const std::string uri = *vesk::support::path_to_uri(file);
        client.notify("textDocument/didOpen",
                      {{"textDocument",
                        {{"uri", uri}, {"languageId", file.extension() == ".json" ? "json" : "vesk"}, {"version", 1},
                         {"text", read_file(file)}}}});
        // Each didOpen should produce one publication for that file; a non-object means none
        // arrived.
        json published = client.next_published();
        ASSERT_TRUE(published.is_object()) << uri;
        json expected = json::array();
        // The check report holds no vesk-toolchain diagnostics, so they are dropped from the
        // published list before comparing.
        for (const auto& diagnostic : published["diagnostics"]) {
            if (diagnostic["source"] != "vesk-toolchain") expected.push_back(diagnostic);
        }
        const auto found = reported.find(uri);
        // A file absent from the report must be published with an empty list.
        EXPECT_EQ(found == reported.end() ? json::array() : found->second, expected) << uri;
        if (found != reported.end()) ++compared;
    }
    // Every reported file was one of them, and the report was not empty.
    EXPECT_EQ(compared, reported.size());
    EXPECT_FALSE(reported.empty());
}

TEST(Check, SarifReportPassesTheReferenceValidator) {
    const fs::path validator = VESK_SARIF_MULTITOOL;
    // The failure message names the setup step that provides the validator.
    ASSERT_TRUE(fs::exists(validator)) << validator << " is missing: run scripts/setup.sh build";
    TestWorkspace workspace("check-sarif");
    // The report goes beside the workspace's bin directory inside the temporary workspace, never
    // into examples/.
    const fs::path report = workspace.bin().parent_path() / "report.sarif";
    const ProcessRun result =
        check({"--format", "sarif", "--output", report.native(), examples_dir().native()}, examples_dir().parent_path());
    ASSERT_EQ(result.status, 1) << result.err;
    const json log = json::parse(read_file(report));
    // The JSON report of the same run is the reference for the structure checks below.
    const json json_report = json::parse(
        check({"--format", "json", examples_dir().native()}, examples_dir().parent_path()).out);

    // What the validator does not look at: one result per diagnostic, at its 1-based position,
    // with a rule of its source and code, relative to the current directory.
    ASSERT_EQ(log["runs"].size(), 1U);
    const json& run = log["runs"][0];
    EXPECT_EQ(run["tool"]["driver"]["name"], "vesk-lsp");
    // SRCROOT is the URI of the current directory with a trailing slash, so the relative artifact
    // paths resolve against it.
    EXPECT_EQ(run["originalUriBaseIds"]["SRCROOT"]["uri"],
              *vesk::support::path_to_uri(examples_dir().parent_path()) + "/");
    ASSERT_EQ(run["results"].size(), json_report.size());
    for (std::size_t i = 0; i < json_report.size(); ++i) {
        const json& result_entry = run["results"][i];
        const json& diagnostic = json_report[i];
        // ruleIndex points into the driver's rules, and the rule found there must carry the same
        // id as the result.
        const json& rule = run["tool"]["driver"]["rules"][result_entry["ruleIndex"].get<std::size_t>()];
        EXPECT_EQ(rule["id"], result_entry["ruleId"]);
        // A rule id joins source and code, for example "vesk-semantic/undefined-local".
        EXPECT_EQ(result_entry["ruleId"], diagnostic["source"].get<std::string>() + "/" + diagnostic["code"].get<std::string>());
        EXPECT_EQ(result_entry["message"]["text"], diagnostic["message"]);
        const json& location = result_entry["locations"][0]["physicalLocation"];
        EXPECT_EQ(location["artifactLocation"]["uri"], diagnostic["path"]);
        EXPECT_EQ(location["artifactLocation"]["uriBaseId"], "SRCROOT");
        EXPECT_EQ(location["region"]["startLine"], diagnostic["range"]["start"]["line"].get<int>() + 1);
        EXPECT_EQ(location["region"]["startColumn"], diagnostic["range"]["start"]["character"].get<int>() + 1);
        // Severity 1 maps to error, 2 to warning, and information and hints both map to note.
        EXPECT_EQ(result_entry["level"], diagnostic["severity"] == 1 ? "error" : diagnostic["severity"] == 2 ? "warning" : "note");
    }

    // The validator reports schema and rule violations as results of its own log; it exits 0
    // either way.
    const fs::path findings = workspace.bin().parent_path() / "validation.sarif";
    // The invariant-globalization variable lets the .NET validator run without culture data. Paths
    // are single-quoted for the shell, and the validator's own console output is discarded.
    const std::string command = "DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1 '" + validator.native() + "' validate --output '" +
                                findings.native() + "' '" + report.native() + "' >/dev/null 2>&1";
    // std::system returns 0 only when the command exits 0. Validation problems are read from its
    // log instead.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const json validation = json::parse(read_file(findings));
    // A run without a results key counts as no findings.
    for (const auto& finding : validation["runs"][0].value("results", json::array())) {
        // A result without a level is taken as warning, the SARIF default. Only error-level
        // findings fail the test.
        EXPECT_NE(finding.value("level", "warning"), "error") << finding.dump();
    }
}

// Columns count UTF-16 code units, as the editor protocol does: a character outside the BMP
// before a finding counts two (one code point, four bytes).
TEST(Check, ColumnsCountUtf16CodeUnitsInTextAndSarifReports) {
    TestWorkspace workspace("check-columns");
    // The four bytes inside the string are one code point outside the BMP.
    workspace.write("scripts/u.vks", "function f() {\n  say \"\xF0\x9F\x98\x80\", missing;\n}\n");
    const ProcessRun text = check({"scripts/u.vks"}, workspace.root());
    EXPECT_EQ(lines_of(text.out),
              std::vector<std::string>{"scripts/u.vks:2:13: error: Undefined local `missing` [vesk-semantic undefined-local]"});

    const fs::path report = workspace.bin().parent_path() / "columns.sarif";
    const ProcessRun sarif = check({"--format", "sarif", "--output", report.native(), "scripts/u.vks"}, workspace.root());
    EXPECT_EQ(sarif.status, 1) << sarif.err;
    const json log = json::parse(read_file(report));
    // columnKind tells SARIF consumers which unit the columns count.
    EXPECT_EQ(log["runs"][0]["columnKind"], "utf16CodeUnits");
    ASSERT_EQ(log["runs"][0]["results"].size(), 1U) << log.dump();
    const json& region = log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"];
    // missing is 7 units long, so it ends at 0-based 19, which is endColumn 20.
    EXPECT_EQ(region, json({{"startLine", 2}, {"startColumn", 13}, {"endLine", 2}, {"endColumn", 20}}));
}

}  // namespace
