// Typing through the in-process server: changes that already wait are analysed once, for the
// newest version, and whatever was published from a provisional document, the last publish of
// every version is what a fresh open of its text publishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"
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

    // Waits until the diagnostics published for `version` are those of a fresh open of `text`
    // (at once, or once the server has settled that version); publishes of earlier versions may
    // arrive first. Returns how many lists were published for the version.
    int expect_published_as_fresh_open(TestClient& client, const std::string& uri, int version, const std::string& text) {
        const json expected = fresh_open_diagnostics(uri, text);
        json last;
        int lists = 0;
        for (;;) {
            const json published = client.next_published();
            if (published.is_null()) {
                ADD_FAILURE() << "the diagnostics never became a fresh open's: " << last.dump();
                return lists;
            }
            EXPECT_LE(published["version"].get<int>(), version);
            if (published["version"] != version) continue;
            ++lists;
            last = published["diagnostics"];
            if (last == expected) return lists;
        }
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
        expect_published_as_fresh_open(client, uri, version, text);
    }
}

// Deleting the end of a method up to the middle of the next function's parameters: parsed from the
// previous tree, error recovery places the errors otherwise than a fresh parse does (found by the
// randomized test of the analysis). The text before, the change, and the text after.
struct RecoveryEdit {
    std::string before;
    json change;
    std::string after;
};

RecoveryEdit recovery_edit() {
    const std::string before = R"(from std/io import say_line, read;_file as slurp;
from app/util try import helper, map;

=pod

Generated.

=cut

/* Shape 0 */
class Shape0 extends BaseShape with Printable {
    let Number width0 with get, set := 0;
    method area(Number scale := 1) -> Number {
        let result := width0 * scale;
        if (result > 100) { say "large: ", result; } else { result += 1; }
        return {kind: 'shape', size: self.area(2), name: `shape ${width0}`};
    }
}

// Adds the rest.
async function compute0(a, b, ...rest) {
    let doubled := map(rest, fn x ->#!(x * 2));
    try { total := a / b; } catch (e) { warn "failed: ", e; }
    switch (a) {
        case 1, 2: say "small";
        default: say "other";
    }
    let shape := new Shape0();
    return helper(doubled[0], name: "x") + compute0(1, 2) + undefined_name;
}

/* Shape 1 */
class Shape1 extends BaseShape with Printable {
    let Number width1 with get, set := 1;
    method area(Number scale := 1) -> Number {
        let result := width1 * scale;
        if (result > 100) { say "large: ", result; } else { result += 1; }
        re=pod
rn {kind: 'shape', size: self.area(2), name: `shape ${width1}`};
    }
}

// Adds the rest.
async function compute1(a, b, ...rest) {
    let doubled := map(rest, fn x -> (x * 2));
    try { total := a / b; } catch (e) { warn "failed: ", e; }
    switch (a) {
        case 1, 2: say "sma }
    let shape := new Shape1();
    return helper(doubled[0], name: "x") + compute1(1, 2) + undefineme;
}

)";
    const std::size_t start = before.find("pe', size: self.area(2), name: `shape ${width0}");
    const std::size_t end = before.find(" ...rest) {\n    let doubled := map(rest, fn x ->#!");
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    if (start == std::string::npos || end == std::string::npos) return {};
    const auto position_of = [&](std::size_t byte) {  // the text is ASCII
        const std::size_t line_start = before.rfind('\n', byte - 1) + 1;
        return position(static_cast<int>(std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(byte), '\n')),
                        static_cast<int>(byte - line_start));
    };
    return {before, {{"range", {{"start", position_of(start)}, {"end", position_of(end)}}}, {"text", ""}},
            before.substr(0, start) + before.substr(end)};
}

TEST_F(KeystrokesTest, AnEditWhoseErrorRecoveryDiffersFromAFreshParseIsPublishedAgain) {
    // The version is published a second time, once settled.
    const RecoveryEdit edit = recovery_edit();
    ASSERT_FALSE(edit.before.empty());
    TestClient client;
    initialize(client);
    const std::string uri = workspace_.uri("modules/Edited.vkm");
    open(client, uri, edit.before);
    ASSERT_FALSE(client.next_published().is_null());
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                             {"contentChanges", json::array({edit.change})}});
    EXPECT_EQ(expect_published_as_fresh_open(client, uri, 2, edit.after), 2);
}

// A client that pulls is asked to pull again once the edit settles, and then pulls what a fresh
// open of the text gives.
TEST_F(KeystrokesTest, APullClientIsAskedToPullAgainWhenSettlingChangesTheList) {
    const RecoveryEdit edit = recovery_edit();
    ASSERT_FALSE(edit.before.empty());
    const auto initialize_pulling = [&](TestClient& client) {
        client.initialize({{"capabilities", {{"textDocument", {{"diagnostic", json::object()}}},
                                             {"workspace", {{"diagnostics", {{"refreshSupport", true}}}}}}},
                           {"rootUri", workspace_.root_uri()},
                           {"initializationOptions", {{"vesk", {{"runtimeParserDiagnostics", false}}}}}});
    };
    const std::string uri = workspace_.uri("modules/Edited.vkm");
    const auto pulled = [&](TestClient& client) {
        return client.request("textDocument/diagnostic", {{"textDocument", {{"uri", uri}}}})["result"]["items"];
    };
    TestClient fresh;
    initialize_pulling(fresh);
    open(fresh, uri, edit.after);
    const json expected = pulled(fresh);

    TestClient client;
    initialize_pulling(client);
    open(client, uri, edit.before);
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                             {"contentChanges", json::array({edit.change})}});
    for (;;) {
        const std::vector<json> inbox = client.inbox();
        const auto refresh = std::ranges::find_if(inbox, [](const json& message) {
            return message.value("method", "") == "workspace/diagnostic/refresh" && message.contains("id");
        });
        if (refresh != inbox.end()) break;
        ASSERT_TRUE(client.wait_for_inbox(inbox.size() + 1)) << "never asked to pull again";
    }
    EXPECT_EQ(pulled(client), expected);
}

}  // namespace
}  // namespace vesk::lsp
