// File watching through the in-process server: the watchers a capable client is asked for, the
// refresh on "workspace/didChangeWatchedFiles" as an open document sees it, the rebuild for
// metadata and module-root changes, progress, and requests served in the middle of a refresh,
// while its events are planned and while its files are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;
using testing::TestWorkspace;

json watching_client(bool relative_patterns = true) {
    return {{"didChangeWatchedFiles", {{"dynamicRegistration", true}, {"relativePatternSupport", relative_patterns}}}};
}

json initialize_params(const TestWorkspace& workspace, json capabilities, json options = json::object()) {
    return {{"rootUri", workspace.root_uri()}, {"capabilities", std::move(capabilities)}, {"initializationOptions", std::move(options)}};
}

std::vector<json> requests_named(TestClient& client, std::string_view method) {
    std::vector<json> found;
    for (const json& message : client.inbox()) {
        if (message.value("method", "") == method && message.contains("id")) found.push_back(message);
    }
    return found;
}

json event(const std::string& uri, int type) { return {{"changes", {{{"uri", uri}, {"type", type}}}}}; }

void open(TestClient& client, const std::string& uri, const std::string& text) {
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});
}

// The codes of the analysis diagnostics (the toolchain's notes left out).
std::vector<std::string> codes(const json& published) {
    std::vector<std::string> out;
    for (const json& diagnostic : published["diagnostics"]) {
        if (diagnostic.value("source", "") != "vesk-toolchain") out.push_back(diagnostic.value("code", ""));
    }
    return out;
}

TEST(FileWatching, WatchersAreRegisteredOnlyWithTheCapabilityAndAgainForNewRoots) {
    TestWorkspace workspace("watch-register");
    const std::string root = workspace.root().string();
    {
        TestClient client;
        client.initialize(initialize_params(workspace, {{"workspace", watching_client()}}));
        client.sync();
        const auto registrations = requests_named(client, "client/registerCapability");
        ASSERT_EQ(registrations.size(), 1U);
        const json& registration = registrations[0]["params"]["registrations"][0];
        EXPECT_EQ(registration["method"], "workspace/didChangeWatchedFiles");
        const json& watchers = registration["registerOptions"]["watchers"];
        for (const char* pattern : {"**/*.{vkm,vks}", "**/vesk-distribution.json", "{modules,inc,scripts,tests}/**"}) {
            const json expected = {{"globPattern", {{"baseUri", workspace.root_uri()}, {"pattern", pattern}}}};
            EXPECT_NE(std::ranges::find(watchers, expected), watchers.end()) << pattern;
        }
        // The module roots outside the workspace (here the home directory's) are watched too.
        const json home = {{"globPattern", {{"baseUri", "file://" + workspace.bin().string() + "/.vesk/modules"},
                                            {"pattern", "**/*.{vkm,vks}"}}}};
        EXPECT_NE(std::ranges::find(watchers, home), watchers.end());

        // The answer is read and changes nothing; new roots bring a new registration.
        client.notify("workspace/didChangeWorkspaceFolders",
                      {{"event", {{"added", {{{"uri", "file:///elsewhere"}, {"name", "x"}}}}, {"removed", json::array()}}}});
        client.sync();
        const auto unregistrations = requests_named(client, "client/unregisterCapability");
        ASSERT_EQ(unregistrations.size(), 1U);
        EXPECT_EQ(unregistrations[0]["params"]["unregisterations"][0]["id"], registration["id"]);
        const auto again = requests_named(client, "client/registerCapability");
        ASSERT_EQ(again.size(), 2U);
        const json elsewhere = {{"globPattern", {{"baseUri", "file:///elsewhere"}, {"pattern", "**/*.{vkm,vks}"}}}};
        const json& new_watchers = again[1]["params"]["registrations"][0]["registerOptions"]["watchers"];
        EXPECT_NE(std::ranges::find(new_watchers, elsewhere), new_watchers.end());
    }
    {
        TestClient client;
        client.initialize(initialize_params(workspace, {{"workspace", watching_client(false)}}));
        client.sync();
        const auto registrations = requests_named(client, "client/registerCapability");
        ASSERT_EQ(registrations.size(), 1U);
        const json& watchers = registrations[0]["params"]["registrations"][0]["registerOptions"]["watchers"];
        const json expected = {{"globPattern", root + "/**/*.{vkm,vks}"}};
        EXPECT_NE(std::ranges::find(watchers, expected), watchers.end());
    }
    for (const json& capabilities :
         {json::object(), json{{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", false}}}}}}}) {
        TestClient client;
        client.initialize(initialize_params(workspace, capabilities));
        client.sync();
        EXPECT_TRUE(requests_named(client, "client/registerCapability").empty());
    }
}

TEST(FileWatching, AnOpenDocumentFollowsAModuleCreatedChangedAndDeleted) {
    TestWorkspace workspace("watch-module");
    workspace.write("modules/keep.vkm", "function keep() { return 1; }\n");
    TestClient client;
    client.initialize(initialize_params(workspace, {{"workspace", watching_client()}}));
    const std::string app = workspace.uri("scripts/app.vks");
    open(client, app, "from zoo/fish import swim;\nswim();\n");
    EXPECT_EQ(codes(client.next_published()), std::vector<std::string>{"unresolved-import"});

    const std::string fish = workspace.uri("modules/zoo/fish.vkm");
    workspace.write("modules/zoo/fish.vkm", "function swim() { return 1; }\n");
    client.notify("workspace/didChangeWatchedFiles", event(fish, 1));
    const json published = client.next_published();
    EXPECT_EQ(published["uri"], app);
    EXPECT_TRUE(codes(published).empty());
    json definition = client.request("textDocument/definition",
                                     {{"textDocument", {{"uri", app}}}, {"position", {{"line", 1}, {"character", 1}}}});
    EXPECT_EQ(definition["result"]["uri"], fish);
    EXPECT_EQ(definition["result"]["range"]["start"]["line"], 0);

    // A change that keeps the module resolving publishes nothing; definitions follow its text.
    workspace.write("modules/zoo/fish.vkm", "\n\nfunction swim() { return 2; }\n");
    client.notify("workspace/didChangeWatchedFiles", event(fish, 2));
    definition = client.request("textDocument/definition",
                                {{"textDocument", {{"uri", app}}}, {"position", {{"line", 1}, {"character", 1}}}});
    EXPECT_EQ(definition["result"]["range"]["start"]["line"], 2);
    const json references = client.request(
        "textDocument/references",
        {{"textDocument", {{"uri", app}}}, {"position", {{"line", 1}, {"character", 1}}}, {"context", {{"includeDeclaration", true}}}});
    EXPECT_EQ(references["result"].size(), 3U);
    EXPECT_TRUE(client.take_published().empty());

    std::filesystem::remove(workspace.root() / "modules/zoo/fish.vkm");
    client.notify("workspace/didChangeWatchedFiles", event(fish, 3));
    EXPECT_EQ(codes(client.next_published()), std::vector<std::string>{"unresolved-import"});
    definition = client.request("textDocument/definition",
                                {{"textDocument", {{"uri", app}}}, {"position", {{"line", 1}, {"character", 1}}}});
    EXPECT_NE(definition["result"].value("uri", ""), fish);
}

TEST(FileWatching, MetadataAndModuleRootChangesRebuildTheWorkspace) {
    TestWorkspace workspace("watch-rebuild");
    const auto outside = workspace.root().parent_path() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "lib.vkm") << "function lib() {}\n";
    workspace.write("vesk-distribution.json", R"({"name": "ws", "version": "1", "dependencies": {}})");
    workspace.write("modules/zoo/fish.vkm", "function swim() {}\n");
    TestClient client;
    client.initialize(initialize_params(workspace, {{"workspace", watching_client()}},
                                        {{"vesk", {{"moduleRoots", {outside.string()}}}}}));
    const std::string app = workspace.uri("scripts/app.vks");
    open(client, app, "from lib import lib;\nfrom zoo/fish import swim;\nlib();\nswim();\n");
    EXPECT_EQ(codes(client.next_published()), std::vector<std::string>{"missing-dependency"});

    workspace.write("vesk-distribution.json", R"({"name": "ws", "version": "1", "dependencies": {"lib": "1"}})");
    client.notify("workspace/didChangeWatchedFiles", event(workspace.uri("vesk-distribution.json"), 2));
    EXPECT_TRUE(codes(client.next_published()).empty());

    // A whole module root removed, reported as the one directory.
    std::filesystem::remove_all(workspace.root() / "modules");
    client.notify("workspace/didChangeWatchedFiles", event(workspace.uri("modules"), 3));
    EXPECT_EQ(codes(client.next_published()), std::vector<std::string>{"unresolved-import"});
}

// Waits until the refresh's progress ends, then lists the progress kinds and the answer to the
// request "mid" in the order they arrived, after the token's creation.
std::vector<std::string> progress_and_answer(TestClient& client) {
    const auto ended = [&] {
        for (const json& message : client.inbox()) {
            if (message.value("method", "") == "$/progress" && message["params"]["value"]["kind"] == "end") return true;
        }
        return false;
    };
    for (int i = 0; i < 3000 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::vector<std::string> order;
    std::optional<json> token;
    for (const json& message : client.inbox()) {
        if (message.value("method", "") == "window/workDoneProgress/create") {
            token = message["params"]["token"];
            order.push_back("create");
        } else if (message.value("method", "") == "$/progress") {
            EXPECT_EQ(message["params"]["token"], token);
            order.push_back(message["params"]["value"]["kind"]);
        } else if (message.value("id", json()) == "mid") {
            order.push_back("answer");
        }
    }
    return order;
}

// A client with progress support sends the events; the server sends `taken` messages of the
// refresh and is held back on the next, and the request "mid" arrives while it waits.
std::vector<std::string> refresh_with_request(TestWorkspace& workspace, json changes, int taken) {
    TestClient client;
    client.initialize(initialize_params(workspace, {{"window", {{"workDoneProgress", true}}}}));
    client.sync();
    client.hold_after(taken);
    client.notify("workspace/didChangeWatchedFiles", {{"changes", std::move(changes)}});
    if (!client.wait_until_server_blocks()) {
        ADD_FAILURE() << "the server sent fewer than " << taken + 1 << " messages";
        return {};
    }
    std::thread sender = client.send_while_server_blocks(
        Request{json("mid"), "textDocument/foldingRange", {{"textDocument", {{"uri", workspace.uri("modules/m0.vkm")}}}}});
    client.release();
    sender.join();
    // Requests are served during the refresh, so its end is what to wait for.
    return progress_and_answer(client);
}

// 40 modules written, and their events.
json module_changes(TestWorkspace& workspace) {
    json changes = json::array();
    for (int i = 0; i < 40; ++i) {
        const std::string name = "modules/m" + std::to_string(i) + ".vkm";
        workspace.write(name, "function f" + std::to_string(i) + "() {}\n");
        changes.push_back({{"uri", workspace.uri(name)}, {"type", 2}});
    }
    return changes;
}

// Module roots set through "workspace/didChangeConfiguration": an import they hold resolves, and
// the watchers are asked for again with the new root among them.
TEST(FileWatching, ModuleRootsFromAConfigurationChangeResolveImportsAndAreWatched) {
    TestWorkspace workspace("watch-configured-roots");
    const std::filesystem::path vendor = workspace.bin().parent_path() / "vendor";
    vesk::test::write_file(vendor / "zoo/fish.vkm", "function swim() { return 1; }\n");
    TestClient client;
    client.initialize(initialize_params(workspace, {{"workspace", watching_client()}}));
    const std::string app = workspace.uri("scripts/app.vks");
    open(client, app, "from zoo/fish import swim;\nswim();\n");
    EXPECT_EQ(codes(client.next_published()), std::vector<std::string>{"unresolved-import"});
    client.sync();
    const auto before = requests_named(client, "client/registerCapability");
    ASSERT_EQ(before.size(), 1U);

    client.notify("workspace/didChangeConfiguration", {{"settings", {{"vesk", {{"moduleRoots", {vendor.string()}}}}}}});
    const json published = client.next_published();
    EXPECT_EQ(published["uri"], app);
    EXPECT_TRUE(codes(published).empty()) << published.dump();
    client.sync();  // the watchers are asked for once the open documents are published again

    const auto unregistrations = requests_named(client, "client/unregisterCapability");
    ASSERT_EQ(unregistrations.size(), 1U);
    EXPECT_EQ(unregistrations[0]["params"]["unregisterations"][0]["id"], before[0]["params"]["registrations"][0]["id"]);
    const auto after = requests_named(client, "client/registerCapability");
    ASSERT_EQ(after.size(), 2U);
    const json& watchers = after[1]["params"]["registrations"][0]["registerOptions"]["watchers"];
    const json vendor_watcher = {{"globPattern", {{"baseUri", "file://" + vendor.string()}, {"pattern", "**/*.{vkm,vks}"}}}};
    EXPECT_NE(std::ranges::find(watchers, vendor_watcher), watchers.end()) << watchers.dump();
}

TEST(FileWatching, ARefreshReportsProgressAndServesRequestsBetweenFiles) {
    TestWorkspace workspace("watch-progress");
    // The token request and "begin" go out; the first "report" (after a tenth of the files) is
    // held back, and a request arrives while the server waits to send it.
    const std::vector<std::string> order = refresh_with_request(workspace, module_changes(workspace), 2);
    ASSERT_GE(order.size(), 5U);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
              (std::vector<std::string>{"create", "begin", "report", "answer"}));
    EXPECT_EQ(order.back(), "end");
}

TEST(FileWatching, ARequestIsServedWhileTheEventsArePlanned) {
    TestWorkspace workspace("watch-planning");
    workspace.write("vesk-distribution.json", R"({"name": "ws", "version": "1", "dependencies": {}})");
    // Planning finds that the last event needs the workspace rebuilt only when it reaches it.
    json changes = module_changes(workspace);
    changes.push_back({{"uri", workspace.uri("vesk-distribution.json")}, {"type", 2}});
    // "begin" is held back before any event is planned, and the request arrives meanwhile: it is
    // answered before planning reaches the metadata and the rebuild ends the progress.
    EXPECT_EQ(refresh_with_request(workspace, std::move(changes), 1),
              (std::vector<std::string>{"create", "begin", "answer", "end"}));
}

}  // namespace
}  // namespace vesk::lsp
