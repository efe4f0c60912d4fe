// What the editor sees as diagnostics: conversions, and the runtime parser group with the
// stand-in runtime on PATH.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "lsp/server/conversions.hpp"
#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using analysis::DiagnosticSeverity;
using testing::TestClient;
namespace fs = std::filesystem;

// ParserDiagnostic holds a kind, a message, a one-based line and column, and a warning flag. Known
// kinds become hyphenated codes. Any other kind, including the capitalised "Parse error", becomes
// "parser-diagnostic". Positions become zero-based, and the range is one character wide.
TEST(ParserDiagnosticToDiagnostic, CodesRangesAndSeverity) {
    struct Case {
        toolchain::ParserDiagnostic report;
        std::string_view code;
        analysis::Range range;
        DiagnosticSeverity severity;
    };
    const std::uint64_t huge = (std::uint64_t{1} << 32) + 5;  // kept in its low 32 bits once made zero-based
    const std::vector<Case> cases = {
        {{"lex error", "m", 1, 2, false}, "lex-error", {{0, 1}, {0, 2}}, DiagnosticSeverity::Error},
        {{"parse error", "m", 3, 1, false}, "parse-error", {{2, 0}, {2, 1}}, DiagnosticSeverity::Error},
        {{"semantic error", "m", 1, 1, false}, "semantic-error", {{0, 0}, {0, 1}}, DiagnosticSeverity::Error},
        {{"semantic warning", "m", 4, 1, true}, "semantic-warning", {{3, 0}, {3, 1}}, DiagnosticSeverity::Warning},
        {{"incomplete parse error", "m", 1, 1, false}, "incomplete-parse-error", {{0, 0}, {0, 1}}, DiagnosticSeverity::Error},
        {{"syntax error", "m", 1, 1, false}, "parser-diagnostic", {{0, 0}, {0, 1}}, DiagnosticSeverity::Error},
        {{"Parse error", "m", 1, 1, false}, "parser-diagnostic", {{0, 0}, {0, 1}}, DiagnosticSeverity::Error},
        {{"parse error", "m", 0, 0, false}, "parse-error", {{0, 0}, {0, 1}}, DiagnosticSeverity::Error},
        {{"parse error", "m", huge, 1, false}, "parse-error", {{4, 0}, {4, 1}}, DiagnosticSeverity::Error},
        {{"parse error", "m", 1, std::uint64_t{1} << 32, false}, "parse-error",
         {{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}}, DiagnosticSeverity::Error},
    };
    // Whatever the kind, the source is always "vesk-parser" and the message passes through
    // unchanged.
    for (const auto& test : cases) {
        auto diagnostic = parser_diagnostic_to_diagnostic(test.report);
        EXPECT_EQ(diagnostic.code, test.code) << test.report.kind;
        EXPECT_EQ(diagnostic.source, "vesk-parser");
        EXPECT_EQ(diagnostic.message, "m");
        EXPECT_EQ(diagnostic.range, test.range) << test.report.kind << " " << test.report.line << ":" << test.report.column;
        EXPECT_EQ(diagnostic.severity, test.severity);
    }
}

// The Diagnostic initialiser order is message, source, code, range and severity. In JSON, Hint
// becomes 4 and Warning becomes 2, following the LSP numbering, and no other members are written.
TEST(ToDiagnostic, WritesOnlyTheFiveMembers) {
    analysis::Diagnostic hint{"note", "vesk-toolchain", "missing-formatter", {{1, 2}, {3, 4}}, DiagnosticSeverity::Hint};
    EXPECT_EQ(json(to_diagnostic(hint)), json::parse(R"({"range":{"start":{"line":1,"character":2},"end":{"line":3,"character":4}},
        "severity":4,"code":"missing-formatter","source":"vesk-toolchain","message":"note"})"));
    // With a default range, the warning case checks only the severity number.
    analysis::Diagnostic warning{"w", "vesk-semantic", "c", {}, DiagnosticSeverity::Warning};
    EXPECT_EQ(json(to_diagnostic(warning))["severity"], 2);
}

// Joins each diagnostic's source and code into "source code" strings. get<std::string> throws if
// either member is not a string.
std::vector<std::string> sources_and_codes(const json& items) {
    std::vector<std::string> out;
    for (const auto& diagnostic : items) out.push_back(diagnostic["source"].get<std::string>() + " " + diagnostic["code"].get<std::string>());
    return out;
}

// The notes of a toolchain without formatter and documentation renderer.
const std::vector<std::string> toolchain_notes = {"vesk-toolchain missing-formatter", "vesk-toolchain missing-doc-renderer"};

// A PATH holding only the stand-in runtime, copied so that its records stay out of the sources.
class RuntimeParserTest : public ::testing::Test {
protected:
    // The PATH holds no formatter and no documentation renderer, which is why toolchain_notes
    // appear in the published lists.
    void SetUp() override { workspace_.install_stand_ins({"vesk", "record.bash"}); }

    // The recorded arguments are compared with "--lint" plus its NUL terminator, so the 7-byte
    // prefix must be exactly that first argument. A missing record reads as empty and gives false.
    bool linted() const {
        std::ifstream args(bin_ / "vesk.args");
        std::string recorded((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
        return recorded.starts_with(std::string("--lint\0", 7));
    }

    // The one-based position -e:2:3 in the runtime's report must appear as the vesk-parser
    // diagnostic at zero-based (1, 2). An empty list is returned unless exactly one publish
    // arrived, so callers' emptiness checks catch a missing or doubled publish.
    std::vector<std::string> open_and_collect_codes(json initialize_params) {
        TestClient client;
        client.initialize(std::move(initialize_params));
        client.notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", "file:///w/a.vks"}, {"languageId", "vesk"}, {"version", 1},
                                         {"text", "#!lint parse error at -e:2:3: unexpected token\nsay 1;\n"}}}});
        // sync comes before take_published, so the publish caused by didOpen is collected.
        client.sync();
        auto published = client.take_published();
        std::vector<std::string> codes;
        if (published.size() != 1) return codes;
        for (const auto& diagnostic : published[0]["diagnostics"]) {
            codes.push_back(diagnostic["code"]);
            if (diagnostic["source"] == "vesk-parser") {
                EXPECT_EQ(diagnostic["range"]["start"], json({{"line", 1}, {"character", 2}}));
                EXPECT_EQ(diagnostic["message"], "unexpected token");
            }
        }
        return codes;
    }

    testing::TestWorkspace workspace_{"runtime"};
    // bin_ is declared after workspace_, so it is initialised from an already constructed
    // workspace; reordering the two members would read an unconstructed one.
    const fs::path bin_ = workspace_.bin();
};

// With empty capabilities and no settings, the runtime parser runs, and its entry comes last in
// the list.
TEST_F(RuntimeParserTest, RunsOnlyWhenTrustedEnabledAndFound) {
    auto codes = open_and_collect_codes({{"capabilities", json::object()}});
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), "parse-error");
    EXPECT_TRUE(linted());
}

// Trust wins over the setting: even with runtimeParserDiagnostics on, an untrusted workspace
// neither lints nor publishes parse-error.
TEST_F(RuntimeParserTest, UntrustedWorkspaceNeverRunsIt) {
    auto codes = open_and_collect_codes(
        {{"capabilities", {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}}},
         {"initializationOptions", {{"vesk", {{"runtimeParserDiagnostics", true}}}}}});
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "parse-error"), 0);
    EXPECT_FALSE(linted());
}

TEST_F(RuntimeParserTest, SettingOffNeverRunsIt) {
    auto codes = open_and_collect_codes(
        {{"capabilities", json::object()}, {"initializationOptions", {{"vesk", {{"runtimeParserDiagnostics", false}}}}}});
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "parse-error"), 0);
    EXPECT_FALSE(linted());
}

// The execute bits are removed only after initialize, so discovery still finds the runtime. The
// published list keeps the toolchain notes and has no vesk-parser entry.
TEST_F(RuntimeParserTest, AFailedRunLosesOnlyThatGroup) {
    // The runtime is found at discovery but cannot be started when the document opens.
    TestClient client;
    client.initialize();
    fs::permissions(bin_ / "vesk", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///w/a.vks"}, {"languageId", "vesk"},
                                                             {"version", 1}, {"text", "#!lint parse error at -e:1:1: x\n"}}}});
    client.sync();
    auto published = client.take_published();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(sources_and_codes(published[0]["diagnostics"]), toolchain_notes);
}

}  // namespace
}  // namespace vesk::lsp

namespace vesk::lsp {
namespace {

// A workspace on disk: what the published list holds, in which order, for real VeskScript.
class WorkspaceDiagnosticsTest : public RuntimeParserTest {
protected:
    // The module defines Point, and the distribution declares Shapes/Geometry as a dependency, so
    // importing it resolves while Shapes/Missing does not.
    void SetUp() override {
        RuntimeParserTest::SetUp();
        write("modules/Shapes/Geometry.vkm", "class Point { }\nfunction midpoint(a, b) { return a; }\n");
        write("vesk-distribution.json",
              R"({"name": "demo", "version": "1.0", "author": "A", "license": "MIT", "abstract": "Demo.",
                  "dependencies": {"Shapes/Geometry": "1"}})");
    }

    void write(std::string_view relative, std::string_view text) { workspace_.write(relative, text); }
    std::string uri(std::string_view relative) const { return workspace_.uri(relative); }
};

// The missing semicolon on the last line gives missing-node, the second twice gives
// duplicate-declaration, and Shapes/Missing gives unresolved-import. The published order is
// analysis, then the toolchain notes, then the runtime parser's lex error.
TEST_F(WorkspaceDiagnosticsTest, AnalysisThenNotesThenRuntimeParser) {
    TestClient client;
    client.initialize({{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}});
    const std::string script = uri("scripts/report.vks");
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", script}, {"languageId", "vesk"}, {"version", 3},
                                     {"text", "#!lint lex error at -e:5:1: stray character\n"
                                              "from Shapes/Geometry import Point;\n"
                                              "from Shapes/Missing import nothing;\n"
                                              "function twice(x) { return x; }\n"
                                              "function twice(y) { return y; }\n"
                                              "say twice(1)\n"}}}});
    client.sync();
    auto published = client.take_published();
    ASSERT_EQ(published.size(), 1u);
    // The publish carries the version of the didOpen.
    EXPECT_EQ(published[0]["version"], 3);
    std::vector<std::string> sources;
    for (const auto& diagnostic : published[0]["diagnostics"]) {
        sources.push_back(diagnostic["source"].get<std::string>() + " " + diagnostic["code"].get<std::string>());
    }
    EXPECT_EQ(sources, (std::vector<std::string>{
                           "vesk-syntax missing-node",
                           "vesk-semantic duplicate-declaration",
                           "vesk-module unresolved-import",
                           "vesk-toolchain missing-formatter",
                           "vesk-toolchain missing-doc-renderer",
                           "vesk-parser lex-error",
                       }));

    // The pull model serves the analysis part only.
    json pulled = client.request("textDocument/diagnostic", {{"textDocument", {{"uri", script}}}});
    // The notes and the parser entry are left out of the pulled items.
    EXPECT_EQ(sources_and_codes(pulled["result"]["items"]),
              (std::vector<std::string>{"vesk-syntax missing-node", "vesk-semantic duplicate-declaration",
                                        "vesk-module unresolved-import"}));

    // Fixing the text republishes with the new version; closing publishes an empty list.
    client.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", script}, {"version", 4}}},
                   {"contentChanges", {{{"text", "from Shapes/Geometry import Point;\nsay Point;\n"}}}}});
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", script}}}});
    client.sync();
    published = client.take_published();
    // The first publish is for the change, at version 4, and holds only the notes. The second is
    // for the close: an empty list that still carries version 4.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0]["version"], 4);
    EXPECT_EQ(sources_and_codes(published[0]["diagnostics"]), toolchain_notes);
    EXPECT_EQ(published[1]["version"], 4);
    EXPECT_TRUE(published[1]["diagnostics"].empty());
    EXPECT_TRUE(client.request("textDocument/diagnostic", {{"textDocument", {{"uri", script}}}})["result"]["items"].empty());
}

// A client that pulls ("textDocument.diagnostic" in its capabilities) and takes refresh requests.
const json pull_capabilities = {{"textDocument", {{"diagnostic", json::object()}}},
                                {"workspace", {{"diagnostics", {{"refreshSupport", true}}}}}};

// Only server requests count, meaning messages with an id; a refresh sent as a notification would
// not.
std::size_t refresh_requests(const std::vector<json>& inbox) {
    return std::count_if(inbox.begin(), inbox.end(), [](const json& message) {
        return message.value("method", "") == "workspace/diagnostic/refresh" && message.contains("id");
    });
}

TEST_F(WorkspaceDiagnosticsTest, APullClientSeesEachDiagnosticOnceByPull) {
    TestClient client;
    client.initialize({{"capabilities", pull_capabilities}, {"rootUri", workspace_.root_uri()}});
    const std::string script = uri("scripts/report.vks");
    // Sends previousResultId only when one is given, so std::nullopt always asks for a full
    // report.
    auto pull = [&](std::optional<std::string> previous) {
        json params = {{"textDocument", {{"uri", script}}}};
        if (previous) params["previousResultId"] = *previous;
        return client.request("textDocument/diagnostic", params)["result"];
    };
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", script}, {"languageId", "vesk"}, {"version", 1},
                                     {"text", "#!lint lex error at -e:5:1: stray character\n"
                                              "from Shapes/Missing import nothing;\n"}}}});
    client.sync();
    EXPECT_TRUE(client.take_published().empty()) << "nothing is pushed to a client that pulls";

    // The pull carries the whole list a push would have: analysis, toolchain notes, runtime parser.
    json first = pull(std::nullopt);
    EXPECT_EQ(first["kind"], "full");
    EXPECT_EQ(sources_and_codes(first["items"]),
              (std::vector<std::string>{"vesk-module unresolved-import", "vesk-toolchain missing-formatter",
                                        "vesk-toolchain missing-doc-renderer", "vesk-parser lex-error"}));
    ASSERT_TRUE(first["resultId"].is_string());
    const std::string first_id = first["resultId"];
    // A matching id gets "unchanged" with the same id and no items.
    EXPECT_EQ(pull(first_id), json({{"kind", "unchanged"}, {"resultId", first_id}}));
    EXPECT_EQ(pull("stale")["items"], first["items"]) << "an unknown id gets the full report";

    // An edit that leaves the same list keeps its id; one that changes it gives a new id.
    client.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", script}, {"version", 2}}},
                   {"contentChanges", {{{"text", "#!lint lex error at -e:5:1: stray character\n"
                                                 "from Shapes/Missing import nothing;\n\n"}}}}});
    // Adding a blank line changes the text and version but not the list, so the id stays. The id
    // follows the list's content, not the document version.
    EXPECT_EQ(pull(first_id)["kind"], "unchanged");
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", script}, {"version", 3}}},
                                             {"contentChanges", {{{"text", "from Shapes/Geometry import Point;\n"}}}}});
    // With the import fixed and the lint line gone, only the notes remain, and the id changes.
    json fixed = pull(first_id);
    EXPECT_EQ(fixed["kind"], "full");
    EXPECT_EQ(sources_and_codes(fixed["items"]), toolchain_notes);
    EXPECT_NE(fixed["resultId"], first_id);

    // A workspace reset computes the lists again and asks the client to pull, pushing nothing.
    client.notify("workspace/didChangeConfiguration", {{"settings", {{"vesk", {{"runtimeParserDiagnostics", false}}}}}});
    client.sync();
    EXPECT_EQ(refresh_requests(client.inbox()), 1u);
    EXPECT_TRUE(client.take_published().empty());
    // The fixed list held no parser entry, so turning the runtime parser off leaves it the same
    // and keeps its id.
    EXPECT_EQ(pull(fixed["resultId"].get<std::string>())["kind"], "unchanged");

    // Closing pushes nothing either; a closed document is pulled from the analysis (none here).
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", script}}}});
    client.sync();
    EXPECT_TRUE(client.take_published().empty());
    // The script exists only as an opened document, so the analysis has nothing for it once it is
    // closed.
    EXPECT_EQ(pull(std::nullopt)["items"], json::array());
}

// Without workspace.diagnostics.refreshSupport, the same reset sends no refresh request, and
// nothing is pushed to a client that pulls.
TEST_F(WorkspaceDiagnosticsTest, APullClientWithoutRefreshIsNotAskedToPull) {
    TestClient client;
    client.initialize({{"capabilities", {{"textDocument", {{"diagnostic", json::object()}}}}},
                       {"rootUri", workspace_.root_uri()}});
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri("a.vks")}, {"languageId", "vesk"},
                                                             {"version", 1}, {"text", "say 1;\n"}}}});
    client.notify("workspace/didChangeConfiguration", {{"settings", {{"vesk", json::object()}}}});
    client.sync();
    EXPECT_EQ(refresh_requests(client.inbox()), 0u);
    EXPECT_TRUE(client.take_published().empty());
}

// The first workspace pull gives every file a full report with an id. Sending back every id gets
// only unchanged reports. After a file changes on disk, its report comes back full and empty, with
// a new id.
TEST_F(WorkspaceDiagnosticsTest, PulledWorkspaceReportsCarryResultIds) {
    write("modules/Shapes/Twice.vkm", "function area(r) { return r; }\nfunction area(r) { return r; }\n");
    TestClient client;
    client.initialize({{"capabilities", pull_capabilities}, {"rootUri", workspace_.root_uri()}});
    auto pull = [&](const json& previous) {
        return client.request("workspace/diagnostic", {{"previousResultIds", previous}})["result"]["items"];
    };
    json first = pull(json::array());
    const std::string twice = uri("modules/Shapes/Twice.vkm");
    json previous = json::array();
    std::string twice_id;
    for (const auto& report : first) {
        EXPECT_EQ(report["kind"], "full");
        ASSERT_TRUE(report["resultId"].is_string()) << report.dump();
        // Each previous entry pairs a file uri with the resultId it last got.
        previous.push_back({{"uri", report["uri"]}, {"value", report["resultId"]}});
        if (report["uri"] == twice) twice_id = report["resultId"];
    }
    ASSERT_FALSE(twice_id.empty()) << first.dump();

    // The same workspace again: every file unchanged, with its id and version.
    json again = pull(previous);
    ASSERT_EQ(again.size(), first.size());
    for (const auto& report : again) {
        EXPECT_EQ(report["kind"], "unchanged") << report.dump();
        EXPECT_TRUE(report.contains("version") && !report.contains("items")) << report.dump();
    }

    // A file fixed on disk: its diagnostics are gone, so the client gets an empty report for it
    // (instead of keeping the old ones); a malformed entry is skipped.
    write("modules/Shapes/Twice.vkm", "function area(r) { return r; }\n");
    // Type 2 is the LSP FileChangeType Changed.
    client.notify("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", twice}, {"type", 2}}}}});
    // This entry has a numeric uri and no value. It must be skipped without failing the whole
    // pull.
    previous.push_back({{"uri", 5}});
    json after = pull(previous);
    bool cleared = false;
    for (const auto& report : after) {
        if (report["uri"] != twice) continue;
        cleared = true;
        EXPECT_EQ(report["kind"], "full");
        EXPECT_EQ(report["items"], json::array());
        // The new id differs from the old one, so a later pull with it is told the file is
        // unchanged.
        EXPECT_NE(report["resultId"], twice_id);
    }
    EXPECT_TRUE(cleared) << after.dump();
}

// An opened metadata file gets the package check's findings instead of the script analysis. It
// also gets the missing-package-verifier note, not the formatter and documentation renderer notes.
TEST_F(WorkspaceDiagnosticsTest, OpenMetadataGetsTheMetadataCheck) {
    TestClient client;
    client.initialize({{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}});
    const std::string metadata = uri("vesk-distribution.json");
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", metadata}, {"languageId", "json"}, {"version", 1},
                                                             {"text", R"({"name": "", "version": "1.0"})"}}}});
    client.sync();
    auto published = client.take_published();
    ASSERT_EQ(published.size(), 1u);
    const json& diagnostics = published[0]["diagnostics"];
    // The check's findings in its order (the missing fields, the empty name's pattern, no
    // abstract), then the note.
    EXPECT_EQ(sources_and_codes(diagnostics),
              (std::vector<std::string>{"vesk-package metadata-missing-name", "vesk-package metadata-missing-author",
                                        "vesk-package metadata-missing-license", "vesk-package metadata-invalid-name",
                                        "vesk-package metadata-missing-abstract",
                                        "vesk-toolchain missing-package-verifier"}));
}

}  // namespace
}  // namespace vesk::lsp
