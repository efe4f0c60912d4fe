// "textDocument/documentLink" through an in-process server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include <filesystem>

#include "support/file_uri.hpp"
#include "testing/annotated.hpp"
#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;
using testing::TestWorkspace;

// Each test gets a fresh workspace holding three module files and the annotated script. The module
// names match what the script's import and POD links name, so those links resolve and their
// targets can be checked.
class DocumentLinks : public ::testing::Test {
protected:
    // All files are written here, before any test creates its client, so a server initialized
    // afterwards finds them on disk under its root.
    void SetUp() override {
        workspace_.write("modules/Text/Greet.vkm", "function greet() { }\n");
        // The double colon is part of the file name, so the POD link L<Foo::Bar> resolves to
        // modules/Foo::Bar.vkm, as the first test expects.
        workspace_.write("modules/Foo::Bar.vkm", "function bar() { }\n");
        // Only the metadata test refers to this module, through its a/b dependency key.
        workspace_.write("modules/a/b.vkm", "function ab() { }\n");
        workspace_.write("scripts/main.vks", script_.text);
    }

    // Returns just the result member, so callers can compare it or its size directly. An answer
    // without a result fails the expectation and prints the whole answer.
    json links(TestClient& client, const std::string& uri) {
        json answer = client.request("textDocument/documentLink", {{"textDocument", {{"uri", uri}}}});
        EXPECT_TRUE(answer.contains("result")) << answer.dump();
        return answer["result"];
    }

    // Builds the expected target URI from the absolute path under the workspace root's modules
    // directory, the same form the server's link targets take.
    std::string module_uri(const std::string& relative) const {
        return *support::path_to_uri(workspace_.root() / "modules" / relative);
    }

    TestWorkspace workspace_{"document-links"};
    // The $name[[...]] marks name the ranges that should become links. Missing/Mod and L<No/Such>
    // carry no mark because no file exists for them, so the expected list must leave them out.
    const vesk::testing::Annotated script_ = vesk::testing::parse_annotated(R"(from $greet[[Text/Greet]] import greet;
from Missing/Mod import nothing;

=pod

See $foo[[L<Foo::Bar>]], L<No/Such> and $web[[L<the docs | https://example.com/docs>]].

=cut
say greet();
)");
};

// The expected array holds the import link first, then the POD links in text order. Unresolved
// imports and POD links add no entry at all, not even an empty one.
TEST_F(DocumentLinks, ImportLinksThenPodLinks) {
    TestClient client;
    // Module lookup depends on rootUri, which points at the workspace written in SetUp.
    client.initialize({{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}});
    // Module targets are file URIs of the module files, while the web link's target is the address
    // itself. Each link kind has its own tooltip wording.
    const json expected = {
        {{"range", script_.range("greet")}, {"target", module_uri("Text/Greet.vkm")}, {"tooltip", "Open module `Text/Greet`"}},
        {{"range", script_.range("foo")}, {"target", module_uri("Foo::Bar.vkm")}, {"tooltip", "Open POD module link `Foo::Bar`"}},
        {{"range", script_.range("web")}, {"target", "https://example.com/docs"},
         {"tooltip", "Open POD link `https://example.com/docs`"}},
    };
    EXPECT_EQ(links(client, workspace_.uri("scripts/main.vks")), expected);

    // The open text is what counts; a document that cannot be read has no links.
    const std::string unsaved = workspace_.uri("scripts/unsaved.vks");
    // This URI was never written to disk, so any link found must come from the text sent with
    // didOpen.
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", unsaved}, {"languageId", "vesk"}, {"version", 1},
                                                             {"text", "# L<https://a.example>\n"}}}});
    // The single link is the L<> inside the comment line of the opened text.
    EXPECT_EQ(links(client, unsaved).size(), 1u);
    // A closed file that does not exist answers an empty array rather than an error.
    EXPECT_EQ(links(client, workspace_.uri("scripts/missing.vks")), json::array());
    // A URI with a non-file scheme that was never opened also answers an empty array.
    EXPECT_EQ(links(client, "untitled:Untitled-1"), json::array());
}

// Dependency keys with a module file link to that file, and Missing/Dist gets nothing. Only repo
// and documentation produce web links; homepage with its ftp address does not. The expected list
// puts Text/Greet before a/b, the reverse of their order in the text, so the comparison pins that
// order too.
TEST_F(DocumentLinks, MetadataDependenciesThenWebAddresses) {
    const auto metadata = vesk::testing::parse_annotated(R"({
  "name": "demo", "repo": "$repo[[https://example.com/repo]]", "homepage": "ftp://example.com",
  "dependencies": {"Missing/Dist": "1", "$ab[[a/b]]": "1", "$greet[[Text/Greet]]": "1"},
  "documentation": "$documentation[[https://example.com/docs]]"
}
)");
    // Written after SetUp but before initialize, so the server sees the metadata file from the
    // start.
    workspace_.write("vesk-distribution.json", metadata.text);
    TestClient client;
    client.initialize({{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}});
    const std::string uri = workspace_.uri("vesk-distribution.json");
    const json expected = {
        {{"range", metadata.range("greet")}, {"target", module_uri("Text/Greet.vkm")}, {"tooltip", "Open dependency module `Text/Greet`"}},
        {{"range", metadata.range("ab")}, {"target", module_uri("a/b.vkm")}, {"tooltip", "Open dependency module `a/b`"}},
        {{"range", metadata.range("repo")}, {"target", "https://example.com/repo"}, {"tooltip", "Open package metadata `repo` URL"}},
        {{"range", metadata.range("documentation")}, {"target", "https://example.com/docs"},
         {"tooltip", "Open package metadata `documentation` URL"}},
    };
    EXPECT_EQ(links(client, uri), expected);

    // An open text that is not JSON has no links, not even the web addresses.
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "json"}, {"version", 1},
                                                             {"text", metadata.text.substr(0, 40)}}}});
    EXPECT_EQ(links(client, uri), json::array());
}

// A document that is not open is read from disk only when it is a regular file no larger than the
// file size limit: a FIFO (no writer: opening it would wait for one), a device that never ends, a
// directory and a file past the limit all answer no links at once.
TEST_F(DocumentLinks, ClosedDocumentsAreReadOnlyWhenRegularAndWithinTheLimit) {
    const std::string pod_link = "# L<https://a.example>\n";
    workspace_.write("scripts/small.vks", pod_link);
    // The 2048 added blanks push this file past the 1 KiB limit set below, while the small file
    // stays at 23 bytes.
    workspace_.write("scripts/large.vks", pod_link + std::string(2048, ' '));
    const std::filesystem::path fifo = workspace_.root() / "scripts/pipe.vks";
    // ASSERT stops the test if the FIFO cannot be created, since every later count relies on it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Through this link, a path inside the workspace names an endless device.
    std::filesystem::create_symlink("/dev/zero", workspace_.root() / "scripts/zero.vks");
    // A directory whose name ends like a script file.
    std::filesystem::create_directories(workspace_.root() / "scripts/dir.vks");
    // The metadata file is read the same way.
    ASSERT_EQ(::mkfifo((workspace_.root() / "vesk-distribution.json").c_str(), 0600), 0);

    TestClient client;
    // Going by the trailing note, maxFileSize is given in a unit where 1/1024 is 1 KiB.
    client.initialize({{"capabilities", json::object()},
                       {"rootUri", workspace_.root_uri()},
                       {"initializationOptions", {{"vesk", {{"maxFileSize", 1.0 / 1024}}}}}});  // 1 KiB
    // Each pair is a path relative to the workspace root with its expected link count. Only the
    // small regular file is read.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"scripts/small.vks", 1}, {"scripts/large.vks", 0}, {"scripts/pipe.vks", 0},
        {"scripts/zero.vks", 0},  {"scripts/dir.vks", 0},   {"vesk-distribution.json", 0},
    };
    // The relative path goes into the failure message, so a failure shows which case it was.
    for (const auto& [relative, count] : cases) EXPECT_EQ(links(client, workspace_.uri(relative)).size(), count) << relative;
    // The device reached directly by its own file URI, outside the workspace, also yields no
    // links.
    EXPECT_EQ(links(client, "file:///dev/zero"), json::array());
}

}  // namespace
}  // namespace vesk::lsp
