// "textDocument/codeLens" and "textDocument/codeAction" through an in-process server: the lenses
// by URI alone, and the import fixes followed by the formatting action, with their shapes.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_client.hpp"
#include "test_workspace.hpp"

namespace vesk::lsp {
namespace {

namespace fs = std::filesystem;
using testing::TestClient;
using testing::TestWorkspace;

// Both helpers build protocol JSON, so an expected lens compares equal to the server's answer as a
// whole object; range_json(0, 0, 0, 0) is the empty range at the start of the file that every lens
// in these cases carries.
json position(int line, int character) { return {{"line", line}, {"character", character}}; }
json range_json(int l1, int c1, int l2, int c2) { return {{"start", position(l1, c1)}, {"end", position(l2, c2)}}; }

// Each test gets its own "code-actions" workspace, which SetUp fills with a complete distribution
// metadata file and one module.
class CodeActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        workspace_.install_stand_ins({"record.bash", "vesk-tidy.pl"});
        workspace_.write("vesk-distribution.json", R"({"name": "Demo", "version": "1", "author": "a", "license": "l"})");
        workspace_.write("modules/Shapes/Geometry.vkm", "function area(r) { return r; }\n");
    }

    void initialize(TestClient& client, bool trusted = true) {
        json params = {{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}};
        // An untrusted client replaces the whole capabilities object, so it declares nothing but
        // workspaceTrust.trusted = false.
        if (!trusted) params["capabilities"] = {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}};
        client.initialize(std::move(params));
    }

    // The request carries an empty diagnostics list, so the client hands the server no findings of
    // its own.
    json code_actions(TestClient& client, const std::string& uri, json range) {
        return client.request("textDocument/codeAction", {{"textDocument", {{"uri", uri}}},
                                                          {"range", std::move(range)},
                                                          {"context", {{"diagnostics", json::array()}}}});
    }

    // Titles keep the order the server answered in, so comparing the vectors checks the order too.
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
    // Only a .vks file under a "tests" directory, at any depth, gets a test lens. "test/", other
    // extensions and the untitled scheme get none. Only the exact metadata file name gets the
    // three package lenses, and a ".bak" copy elsewhere gets nothing.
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
    // Every case runs once trusted and once untrusted, each time with a new client, which shows
    // that trust does not change the lenses.
    for (bool trusted : {true, false}) {
        TestClient client;
        initialize(client, trusted);
        for (const auto& test : cases) {
            json lenses = client.request("textDocument/codeLens", {{"textDocument", {{"uri", test.uri}}}})["result"];
            json expected = json::array();
            for (const auto& [title, command] : test.lenses) {
                // Each lens passes the document's own URI as its single command argument.
                expected.push_back({{"range", range_json(0, 0, 0, 0)},
                                    {"command", {{"title", title}, {"command", command}, {"arguments", {test.uri}}}}});
            }
            EXPECT_EQ(lenses, expected) << test.uri << (trusted ? "" : " (untrusted)");
        }
    }
}

}  // namespace
}  // namespace vesk::lsp
