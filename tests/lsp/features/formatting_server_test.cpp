// "textDocument/formatting" and "textDocument/rangeFormatting" through an in-process server with
// the formatter stand-in on PATH (it removes trailing blanks and records how it was run).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

namespace fs = std::filesystem;
using testing::TestClient;
using testing::TestWorkspace;

// Formatting options sent with every request in these tests: four-column indentation with spaces.
const json options = {{"tabSize", 4}, {"insertSpaces", true}};

// Builds an LSP Range from its start (line l1, character c1) and end (line l2, character c2).
json range_json(int l1, int c1, int l2, int c2) {
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

json formatting_params(const std::string& uri) { return {{"textDocument", {{"uri", uri}}}, {"options", options}}; }

// Adds a "range" to the plain formatting params; some tests send this same object to both methods,
// so "textDocument/formatting" also receives a range it must ignore.
json range_formatting_params(const std::string& uri, json range) {
    json params = formatting_params(uri);
    params["range"] = std::move(range);
    return params;
}

class FormattingTest : public ::testing::Test {
protected:
    void SetUp() override { workspace_.install_stand_ins({"record.bash", "vesk-tidy.pl"}); }

    json initialize(TestClient& client, bool trusted = true) {
        json params = {{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}};
        // Replaces the empty capabilities so the client reports the workspace as untrusted.
        if (!trusted) params["capabilities"] = {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}};
        return client.initialize(std::move(params));
    }

    void open(TestClient& client, const std::string& uri, const std::string& text) {
        client.notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});
    }

    // Makes the stand-in fail the way a formatter rejecting its input does.
    void make_formatter_fail(int status, std::string_view err) const {
        std::ofstream(tidy().string() + ".status") << status;
        std::ofstream(tidy().string() + ".stderr") << err;
    }

    bool formatter_ran() const { return fs::exists(tidy().string() + ".args"); }
    fs::path tidy() const { return workspace_.bin() / "vesk-tidy.pl"; }

    TestWorkspace workspace_{"formatting"};
};

TEST_F(FormattingTest, OneEditOverTheWholeDocumentForBothRequests) {
    TestClient client;
    initialize(client);
    struct Case {
        std::string name;
        std::string text;
        std::string formatted;
        json full_range;
    };
    const std::vector<Case> cases = {
        {"trailing blanks", "say 1;   \nsay 2;\t\nsay 3;", "say 1;\nsay 2;\nsay 3;", range_json(0, 0, 2, 6)},
        {"already formatted", "say 1;\n", "say 1;\n", range_json(0, 0, 1, 0)},
        {"CRLF kept", "say 1;\r\nsay \"é\";  ", "say 1;\r\nsay \"é\";", range_json(0, 0, 1, 10)},
    };
    // Gives each case its own document, f0.vks, f1.vks and so on, so an earlier open does not
    // clash with a later one.
    int n = 0;
    for (const auto& test : cases) {
        const std::string uri = workspace_.uri("scripts/f" + std::to_string(n++) + ".vks");
        open(client, uri, test.text);
        // A single edit replaces the whole text; its end is the end of the last line: "say 1;\n"
        // ends at (1, 0) after the newline, and the CRLF case ends at (1, 10) because é counts as
        // one UTF-16 unit.
        const json expected = json::array({{{"range", test.full_range}, {"newText", test.formatted}}});
        json whole = client.request("textDocument/formatting", formatting_params(uri));
        EXPECT_EQ(whole["result"], expected) << test.name << " " << whole.dump();
        // The requested range has no influence on what is formatted or on the edit.
        json ranged = client.request("textDocument/rangeFormatting", range_formatting_params(uri, range_json(0, 1, 0, 2)));
        EXPECT_EQ(ranged["result"], expected) << test.name;
    }
}

TEST_F(FormattingTest, AClosedIndexedDocumentIsFormattedFromTheIndex) {
    // Written before initialize and never opened, so only the index can supply the text; the
    // trailing newline puts the edit's end at (1, 0).
    workspace_.write("modules/Shapes/Point.vkm", "class Point { }  \n");
    TestClient client;
    initialize(client);
    json answer = client.request("textDocument/formatting", formatting_params(workspace_.uri("modules/Shapes/Point.vkm")));
    EXPECT_EQ(answer["result"], json::array({{{"range", range_json(0, 0, 1, 0)}, {"newText", "class Point { }\n"}}}));
}

TEST_F(FormattingTest, UnknownDocumentsAnswerNullWithoutRunningTheFormatter) {
    // Removing the formatter shows the null answer comes before any attempt to run it.
    fs::remove(tidy());  // even where the formatter is missing
    TestClient client;
    initialize(client);
    for (const char* method : {"textDocument/formatting", "textDocument/rangeFormatting"}) {
        // This file is never written or opened, so the server knows nothing of it.
        json answer = client.request(method, range_formatting_params(workspace_.uri("scripts/none.vks"), range_json(0, 0, 0, 0)));
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        EXPECT_TRUE(answer["result"].is_null()) << method;
    }
    EXPECT_FALSE(formatter_ran());
}

TEST_F(FormattingTest, FormatterFailuresAnswerInternalErrorWithTheToolchainText) {
    const std::string uri = workspace_.uri("scripts/a.vks");
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { fs::remove(tidy()); }, "vesk-tidy.pl was not found"},
        {"failing", [&] { make_formatter_fail(2, "  bad input\n"); },
         "formatter failed with exit status exit status: 2: bad input"},
    };
    for (const auto& test : cases) {
        workspace_.install_stand_ins({"record.bash", "vesk-tidy.pl"});
        test.arrange();
        TestClient client;
        initialize(client);
        open(client, uri, "say 1;\n");
        for (const char* method : {"textDocument/formatting", "textDocument/rangeFormatting"}) {
            json answer = client.request(method, range_formatting_params(uri, range_json(0, 0, 0, 0)));
            EXPECT_EQ(answer["error"], json({{"code", -32603}, {"message", test.message}})) << test.name << " " << method;
        }
        // Removes the status file so that a later case does not inherit the failing exit status.
        fs::remove(tidy().string() + ".status");
    }
}

}  // namespace
}  // namespace vesk::lsp
