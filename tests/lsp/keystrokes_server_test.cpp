// Typing through the in-process server: changes that already wait are analysed once, for the
// newest version, and whatever was published from a provisional document, the last publish of
// every version is what a fresh open of its text publishes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_client.hpp"
#include "test_workspace.hpp"
#include "testing/stand_in_processes.hpp"

namespace vesk::lsp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestClient;
using testing::TestWorkspace;
using vesk::testing::make_misbehave;
using vesk::testing::stand_in_pids;
using vesk::testing::stop_misbehaving;

json position(int line, int character) { return {{"line", line}, {"character", character}}; }

class KeystrokesTest : public ::testing::Test {
protected:
    void SetUp() override { workspace_.install_stand_ins({"record.bash", "vesk-tidy.pl"}); }

    void initialize(TestClient& client) {
        client.initialize({{"capabilities", json::object()},
                           {"rootUri", workspace_.root_uri()},
                           {"initializationOptions", {{"vesk", {{"formatterTimeout", 30}, {"runtimeParserDiagnostics", false}}}}}});
    }

    static void open(TestClient& client, const std::string& uri, const std::string& text, int version = 1) {
        client.notify("textDocument/didOpen",
                      {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", version}, {"text", text}}}});
    }

    // Inserts `text` at a position, as typing does.
    static void type(TestClient& client, const std::string& uri, int version, int line, int character,
                     const std::string& text) {
        const json at = position(line, character);
        const json change = {{"range", {{"start", at}, {"end", at}}}, {"text", text}};
        client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                                 {"contentChanges", json::array({change})}});
    }

    // What a fresh open of `text` publishes, from a server of its own on the same workspace.
    json fresh_open_diagnostics(const std::string& uri, const std::string& text) {
        TestClient fresh;
        initialize(fresh);
        open(fresh, uri, text);
        const json published = fresh.next_published();
        return published.is_null() ? json() : published["diagnostics"];
    }

    fs::path tool(const char* name) const { return workspace_.bin() / name; }

    TestWorkspace workspace_{"keystrokes"};
};

TEST_F(KeystrokesTest, ChangesWaitingTogetherAreAnalysedOnceForTheNewestVersion) {
    TestClient client;
    initialize(client);
    const std::string a = workspace_.uri("scripts/a.vks");
    const std::string b = workspace_.uri("scripts/b.vks");
    open(client, a, "say 1;\n");
    open(client, b, "say 2;\n");
    client.sync();
    client.take_published();

    // While a formatter runs for a request, what arrives is read ahead and waits.
    make_misbehave(tool("vesk-tidy.pl"), "sleep");
    const json id = client.start_request("textDocument/formatting",
                                         {{"textDocument", {{"uri", a}}}, {"options", {{"tabSize", 4}, {"insertSpaces", true}}}});
    const auto started = std::chrono::steady_clock::now();
    while (stand_in_pids(tool("vesk-tidy.pl")).size() < 2 && std::chrono::steady_clock::now() - started < 30s) {
        std::this_thread::sleep_for(5ms);
    }
    type(client, a, 2, 0, 0, "let x := (");  // "let x := (say 1;": a syntax error
    type(client, a, 3, 0, 10, "2");          // still one
    type(client, b, 2, 0, 0, " ");           // another document: the burst of `a` ends here
    type(client, a, 4, 0, 11, ");\n");       // "let x := (2);\nsay 1;"
    client.notify("$/cancelRequest", {{"id", id}});
    EXPECT_EQ(client.response(id)["error"]["code"], -32800);
    stop_misbehaving(tool("vesk-tidy.pl"));
    client.sync();

    std::vector<std::pair<std::string, int>> versions;
    json last_of_a;
    for (const json& published : client.take_published()) {
        versions.emplace_back(published["uri"], published["version"]);
        if (published["uri"] == a) last_of_a = published["diagnostics"];
    }
    const std::vector<std::pair<std::string, int>> expected = {{a, 3}, {b, 2}, {a, 4}};
    EXPECT_EQ(versions, expected);
    EXPECT_EQ(last_of_a, fresh_open_diagnostics(a, "let x := (2);\nsay 1;\n"));
}

TEST_F(KeystrokesTest, TheLastPublishOfEveryVersionIsWhatAFreshOpenPublishes) {
    // A statement typed one character at a time into a function body of a longer module, without
    // waiting for the diagnostics; at some points the typing pauses, and the diagnostics of the
    // version reached must become those of a fresh open of its text (at once, or once the server
    // has settled the version).
    std::string text;
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        text += "function compute" + n + "(a, b) {\n    let total := a + b;\n    return total * " + n + ";\n}\n\n";
    }
    const int line = 5 * 12 + 2;  // the `return` of compute12
    const std::string statement = "let scaled := [total, {k: (a + b) * 2}];\n    ";
    TestClient client;
    initialize(client);
    const std::string uri = workspace_.uri("scripts/typed.vks");
    open(client, uri, text);
    ASSERT_FALSE(client.next_published().is_null());

    std::size_t offset = 0;
    for (int n = 0; n < line; ++n) offset = text.find('\n', offset) + 1;
    offset += 4;
    int version = 1;
    int column = 4;
    int row = line;
    for (std::size_t i = 0; i < statement.size(); ++i) {
        const std::string typed(1, statement[i]);
        type(client, uri, ++version, row, column, typed);
        text.insert(offset++, typed);
        if (typed == "\n") {
            ++row;
            column = 0;
        } else {
            ++column;
        }
        if (i % 7 != 3 && i + 1 != statement.size()) continue;
        SCOPED_TRACE("after typing " + statement.substr(0, i + 1));
        const json expected = fresh_open_diagnostics(uri, text);
        // Publishes of earlier versions may still arrive; the version's own comes, and when it
        // differs from a fresh open's, it is published again.
        json last;
        while (true) {
            const json published = client.next_published();
            ASSERT_FALSE(published.is_null()) << "the diagnostics never became a fresh open's: " << last.dump();
            ASSERT_LE(published["version"].get<int>(), version);
            if (published["version"] != version) continue;
            last = published["diagnostics"];
            if (last == expected) break;
        }
    }
}

}  // namespace
}  // namespace vesk::lsp
