// "textDocument/codeLens" and "textDocument/codeAction" through an in-process server: the lenses
// by URI alone, and the import fixes followed by the formatting action, with their shapes.
#include <gtest/gtest.h>

#include <filesystem>

#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

namespace fs = std::filesystem;
using testing::TestClient;
using testing::TestWorkspace;

// Position and Range JSON are built by hand here, so expectations do not depend on the analysis
// types' own conversions.
json position(int line, int character) { return {{"line", line}, {"character", character}}; }
// Lines and characters are zero-based, as in the protocol; range_json(0, 0, 2, 0) ends at the
// start of the third line.
json range_json(int l1, int c1, int l2, int c2) { return {{"start", position(l1, c1)}, {"end", position(l2, c2)}}; }

// Each test gets a workspace whose bin holds record.bash and the formatter program, a distribution
// manifest, and a module Shapes/Geometry defining area, which the import fix relies on.
class CodeActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        workspace_.install_stand_ins({"record.bash", "vesk-tidy.pl"});
        workspace_.write("vesk-distribution.json", R"({"name": "Demo", "version": "1", "author": "a", "license": "l"})");
        workspace_.write("modules/Shapes/Geometry.vkm", "function area(r) { return r; }\n");
    }

    // Trusted is the default; an untrusted client replaces the capabilities with
    // workspace.workspaceTrust.trusted set to false.
    void initialize(TestClient& client, bool trusted = true) {
        json params = {{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}};
        if (!trusted) params["capabilities"] = {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}};
        client.initialize(std::move(params));
    }

    // The context carries no diagnostics, so any diagnostics attached to the answered actions come
    // from the server's own analysis.
    json code_actions(TestClient& client, const std::string& uri, json range) {
        return client.request("textDocument/codeAction", {{"textDocument", {{"uri", uri}}},
                                                          {"range", std::move(range)},
                                                          {"context", {{"diagnostics", json::array()}}}});
    }

    // Keeps the order of the answer, since the tests assert on the order of actions as well as on
    // their titles.
    static std::vector<std::string> titles(const json& actions) {
        std::vector<std::string> out;
        for (const auto& action : actions) out.push_back(action["title"]);
        return out;
    }

    TestWorkspace workspace_{"code-actions"};
};

TEST_F(CodeActionsTest, LensesDependOnlyOnTheUri) {
    struct Case {
        std::string uri;
        std::vector<std::pair<std::string, std::string>> lenses;  // title, command
    };
    // No document is opened for these URIs: a .vks under a "tests" directory at any depth gets the
    // test lens, while "test/", other extensions and a non-file scheme get none; the manifest gets
    // three lenses, and a differently named file gets none.
    const std::vector<Case> cases = {
        {workspace_.uri("tests/foo.vks"), {{"Run Vesk test", "vesk.testFile"}}},
        {workspace_.uri("tests/deep/foo.vks"), {{"Run Vesk test", "vesk.testFile"}}},
        {workspace_.uri("test/foo.vks"), {}},
        {workspace_.uri("tests/foo.txt"), {}},
        {workspace_.uri("tests/foo.vkm"), {}},
        {workspace_.uri("vesk-distribution.json"),
         {{"Run distribution tests", "vesk.testWorkspace"}, {"Verify package", "vesk.verifyPackage"},
          {"Package health", "vesk.packageReport"}}},
        {"file:///elsewhere/vesk-distribution.json.bak", {}},
        {"untitled:tests/foo.vks", {}},
    };
    // The whole table is checked under both trust states, so trust never changes which lenses come
    // back.
    for (bool trusted : {true, false}) {
        TestClient client;
        initialize(client, trusted);
        for (const auto& test : cases) {
            json lenses = client.request("textDocument/codeLens", {{"textDocument", {{"uri", test.uri}}}})["result"];
            json expected = json::array();
            for (const auto& [title, command] : test.lenses) {
                // Each lens sits at the zero-width range 0,0 and passes the URI itself as its only
                // argument.
                expected.push_back({{"range", range_json(0, 0, 0, 0)},
                                    {"command", {{"title", title}, {"command", command}, {"arguments", {test.uri}}}}});
            }
            EXPECT_EQ(lenses, expected) << test.uri << (trusted ? "" : " (untrusted)");
        }
    }
}

TEST_F(CodeActionsTest, ImportFixesThenTheFormattingAction) {
    TestClient client;
    initialize(client);
    const std::string uri = workspace_.uri("scripts/run.vks");
    const std::string text = "from Missing/Thing import x;\nfunction go() { return area(1); }  \n";
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});

    // The whole document selected: both fixes of the import, the import of `area`, then formatting.
    json actions = code_actions(client, uri, range_json(0, 0, 2, 0))["result"];
    ASSERT_EQ(titles(actions), (std::vector<std::string>{"Remove unresolved import `Missing/Thing`", "Create module `Missing/Thing`",
                                                         "Import `area` from `Shapes/Geometry`", "Run Vesk formatter"}))
        << actions.dump();

    const json& remove = actions[0];
    EXPECT_EQ(remove["kind"], "quickfix");
    EXPECT_EQ(remove["isPreferred"], false);
    ASSERT_EQ(remove["diagnostics"].size(), 1u);
    EXPECT_EQ(remove["diagnostics"][0]["code"], "unresolved-import");
    EXPECT_EQ(remove["diagnostics"][0]["range"], range_json(0, 5, 0, 18));
    EXPECT_EQ(remove["edit"], json({{"documentChanges",
                                     {{{"textDocument", {{"uri", uri}, {"version", nullptr}}},
                                       {"edits", {{{"range", range_json(0, 0, 1, 0)}, {"newText", ""}}}}}}}}));

    const json& create = actions[1];
    // A create-file operation rather than a text edit; the path comes from the import path under
    // modules/, and with ignoreIfExists true an existing module is left alone.
    EXPECT_EQ(create["edit"], json({{"documentChanges",
                                     {{{"kind", "create"},
                                       {"uri", workspace_.uri("modules/Missing/Thing.vkm")},
                                       {"options", {{"overwrite", false}, {"ignoreIfExists", true}}}}}}}));
    EXPECT_EQ(create["diagnostics"], remove["diagnostics"]);

    const json& import = actions[2];
    // The import of area answers the undefined-local diagnostic, not the unresolved import.
    EXPECT_EQ(import["diagnostics"][0]["code"], "undefined-local");
    EXPECT_EQ(import["edit"]["documentChanges"][0]["edits"],
              json({{{"range", range_json(1, 0, 1, 0)}, {"newText", "from Shapes/Geometry import area;\n"}}}));

    const json& format = actions[3];
    // Formatting uses the "changes" map, not documentChanges: one edit replaces the whole document
    // from 0,0 to 2,0, and the new text only drops the two trailing spaces.
    EXPECT_EQ(format, json({{"title", "Run Vesk formatter"},
                            {"kind", "source"},
                            {"edit", {{"changes", {{uri, {{{"range", range_json(0, 0, 2, 0)},
                                                            {"newText", "from Missing/Thing import x;\nfunction go() { return area(1); }\n"}}}}}}}},
                            {"isPreferred", false}}));

    // A selection away from the import and the name: only formatting.
    EXPECT_EQ(titles(code_actions(client, uri, range_json(1, 0, 1, 3))["result"]),
              std::vector<std::string>{"Run Vesk formatter"});
}

// Runs each case with a freshly installed bin, then checks that a document never opened answers an
// empty array.
TEST_F(CodeActionsTest, TheFormattingActionNeedsTrustAWorkingFormatterAndAKnownDocument) {
    const std::string script = "from Missing/Thing import x;\n";
    const std::string uri = workspace_.uri("scripts/run.vks");
    struct Case {
        std::string name;
        bool trusted;
        bool formatter;
        std::vector<std::string> titles;
    };
    const std::vector<std::string> fixes = {"Remove unresolved import `Missing/Thing`", "Create module `Missing/Thing`"};
    std::vector<std::string> with_format = fixes;
    with_format.push_back("Run Vesk formatter");
    const std::vector<Case> cases = {
        {"trusted", true, true, with_format},
        {"untrusted: import fixes only", false, true, fixes},
        {"formatter missing: left out silently", true, false, fixes},
    };
    for (const auto& test : cases) {
        // Reinstalls the programs each time, so a formatter removed by an earlier case is back for
        // the next.
        workspace_.install_stand_ins({"record.bash", "vesk-tidy.pl"});
        // Without the formatter program, the formatting action is left out with no error.
        if (!test.formatter) fs::remove(workspace_.bin() / "vesk-tidy.pl");
        // Clears the formatter's argument record, so the untrusted check sees only runs from this
        // case.
        fs::remove(workspace_.bin() / "vesk-tidy.pl.args");
        TestClient client;
        initialize(client, test.trusted);
        client.notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", script}}}});
        // The zero-width selection at 0,0 lies on the import line, so both import fixes apply.
        json answer = code_actions(client, uri, range_json(0, 0, 0, 0));
        EXPECT_EQ(titles(answer["result"]), test.titles) << test.name;
        // Untrusted, the formatter must not even run; the missing .args file shows that it did
        // not.
        if (!test.trusted) {
            EXPECT_FALSE(fs::exists(workspace_.bin() / "vesk-tidy.pl.args")) << test.name;
        }
    }
    TestClient client;
    initialize(client);
    // The URI was never opened and was never written to disk, so there is nothing to act on; the
    // answer is an empty array, not null or an error.
    EXPECT_EQ(code_actions(client, workspace_.uri("scripts/unknown.vks"), range_json(0, 0, 0, 0))["result"], json::array());
}

}  // namespace
}  // namespace vesk::lsp
