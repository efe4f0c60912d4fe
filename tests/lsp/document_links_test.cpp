// Document links: the JSON string search, POD link markup and the metadata links on annotated
// texts, and "textDocument/documentLink" through an in-process server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_uri.hpp"
#include "lsp/document_links.hpp"
#include "testing/annotated.hpp"
#include "test_client.hpp"
#include "test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;
using testing::TestWorkspace;

TEST(DocumentLinkPieces, FindJsonString) {
    const struct {
        std::string text;
        std::size_t start;
        std::string value;
        std::optional<std::size_t> found;
    } cases[] = {
        {R"({"a": 1})", 0, "a", 1},
        {R"(x "a" "a")", 3, "a", 6},
        {R"(x "a" "a")", 9, "a", std::nullopt},
        {R"(x "a")", 6, "a", std::nullopt},          // past the end
        {R"({"q\"uote": 1})", 0, "q\"uote", 1},      // escaped as the writer escapes
        {R"({"a\nb": 1})", 0, "a\nb", 1},
        {R"({"\u0041": 1})", 0, "A", std::nullopt},  // written differently
        {R"(["\/x"])", 0, "/x", std::nullopt},
        {"\"\xC3\xA9\"", 0, "\xC3\xA9", 0},           // other characters as they are
        {"\xC3\xA9\"a\"", 1, "a", std::nullopt},    // inside a character
        {"\xC3\xA9\"a\"", 2, "a", 2},
        {"", 0, "", std::nullopt},
    };
    // The failure message shows the text and the start offset, so a failing row can be told apart.
    for (const auto& test : cases) {
        EXPECT_EQ(find_json_string(test.text, test.start, test.value), test.found) << test.text << " @" << test.start;
    }
}

// The `$name[[...]]` markers name ranges in the annotated text. The candidates cover the whole
// L<...> markup, trimmed of blanks, and the target after the first "|". The first ">" closes a
// link, so nothing nests, and a link after =cut is still found.
TEST(DocumentLinkPieces, PodLinkMarkupInScanOrder) {
    const auto fixture = vesk::testing::parse_annotated(R"(=pod

See $foo[[L<Foo::Bar>]] and $web[[L<the docs|https://example.com/docs>]].
Blank L< > and L<text| > are skipped; $a[[L<a|b|c>]].
A $nested[[L<Foo and L<Bar>]] does not nest; $trimmed[[L<	Text/Greet
>]] is trimmed.

=cut
say 1 > 0; // $code[[L<in code>]], then L<never closed
and L<never seen>
)");
    // These are in scan order. "L<a|b|c>" keeps "b|c" because only the first "|" splits. "L< >"
    // and "L<text| >" are missing because their targets are empty once trimmed.
    const std::vector<PodLinkCandidate> expected = {
        {"Foo::Bar", fixture.range("foo")},
        {"https://example.com/docs", fixture.range("web")},
        {"b|c", fixture.range("a")},
        {"Foo and L<Bar", fixture.range("nested")},
        {"Text/Greet", fixture.range("trimmed")},
        {"in code", fixture.range("code")},
        {"never closed\nand L<never seen", {}},
    };
    auto found = pod_link_candidates(fixture.text);
    ASSERT_EQ(found.size(), expected.size());
    // The last candidate has no marker, so its range is cleared, and only its text is compared
    // with the expected entry's empty range.
    found.back().range = {};
    EXPECT_EQ(found, expected);
    // The range spans the markup itself: "L<Foo::Bar>" is 11 characters from start to end.
    EXPECT_EQ(fixture.range("foo").end.character - fixture.range("foo").start.character, 11u);
    EXPECT_TRUE(pod_link_candidates("L<unterminated").empty());
    // Neither an unterminated link on its own nor links whose targets are empty after trimming
    // yield a candidate.
    EXPECT_TRUE(pod_link_candidates("L<> L< | >").empty());
}

// Dependency links come sorted by name ("a/b" before "b/c", although "b/c" is written first). URL
// links list repo before documentation, although documentation is written first. The ftp homepage
// yields no link, and neither does an escaped "https:\/\/" repo. Text that fails to parse as a
// JSON object yields no links of either kind.
TEST(DocumentLinkPieces, MetadataLinks) {
    using Named = std::pair<std::string, std::string>;  // a name or URL, and the range naming its place
    struct Case {
        const char* name;
        std::string annotated;
        std::vector<Named> dependencies;
        std::vector<std::pair<std::string, std::string>> urls;  // field and URL; the range is named by the field
    };
    const std::vector<Case> cases = {
        {"names in byte order, web addresses in member order",
         R"({"documentation": "$documentation[[http://d.example/x]]", "dependencies": {"$bc[[b/c]]": "1", "$ab[[a/b]]": "2"},
             "homepage": "ftp://h.example", "repo": "$repo[[https://r.example/x]]"})",
         {{"a/b", "ab"}, {"b/c", "bc"}},
         {{"repo", "https://r.example/x"}, {"documentation", "http://d.example/x"}}},
        {"escaped names are found as the writer writes them",
         R"({"dependencies": {"$q[[q\"x]]": "1", "\u0041": "1"}, "repo": "https:\/\/r.example"})", {{"q\"x", "q"}}, {}},
        {"non-string and non-object values", R"({"dependencies": ["a/b"], "repo": 5, "homepage": null})", {}, {}},
        {"only documentation", R"({"documentation": "$documentation[[https://docs.example]]"})", {},
         {{"documentation", "https://docs.example"}}},
        // The first occurrence wins, even when it is another member's value.
        {"each name searched from the brace", R"({"dependencies": {"$x[[x]]": "$y[[y]]", "y": "x"}})", {{"x", "x"}, {"y", "y"}}, {}},
        {"not JSON", R"({"dependencies": {"a/b": "1"}, "repo": "https://r.example")", {}, {}},
        {"JSON but no object", R"(["https://r.example"])", {}, {}},
    };
    for (const auto& test : cases) {
        const auto fixture = vesk::testing::parse_annotated(test.annotated);
        std::vector<MetadataDependencyLink> dependencies;
        // The dependency ranges are named by their own marker, such as "ab" for "a/b".
        for (const auto& [name, range] : test.dependencies) dependencies.push_back({name, fixture.range(range)});
        EXPECT_EQ(metadata_dependency_links(fixture.text), dependencies) << test.name;
        std::vector<MetadataUrlLink> urls;
        // A URL link carries the URL, the field and the range of the marker that the field names.
        for (const auto& [field, url] : test.urls) urls.push_back({url, field, fixture.range(field)});
        EXPECT_EQ(metadata_url_links(fixture.text), urls) << test.name;
    }
}

// ---- Through the server ---------------------------------------------------------------------

class DocumentLinks : public ::testing::Test {
protected:
    // One module file name contains "::", so that L<Foo::Bar> can resolve to modules/Foo::Bar.vkm.
    // The script on disk is the annotated text with its markers removed.
    void SetUp() override {
        workspace_.write("modules/Text/Greet.vkm", "function greet() { }\n");
        workspace_.write("modules/Foo::Bar.vkm", "function bar() { }\n");
        workspace_.write("modules/a/b.vkm", "function ab() { }\n");
        workspace_.write("scripts/main.vks", script_.text);
    }

    // A failed request is recorded without stopping the test. The non-const operator[] then
    // returns null for the missing "result".
    json links(TestClient& client, const std::string& uri) {
        json answer = client.request("textDocument/documentLink", {{"textDocument", {{"uri", uri}}}});
        EXPECT_TRUE(answer.contains("result")) << answer.dump();
        return answer["result"];
    }

    // The optional from path_to_uri is dereferenced, so each workspace path must convert to a URI.
    std::string module_uri(const std::string& relative) const {
        return *support::path_to_uri(workspace_.root() / "modules" / relative);
    }

    TestWorkspace workspace_{"document-links"};
    const vesk::testing::Annotated script_ = vesk::testing::parse_annotated(R"(from $greet[[Text/Greet]] import greet;
from Missing/Mod import nothing;

=pod

See $foo[[L<Foo::Bar>]], L<No/Such> and $web[[L<the docs | https://example.com/docs>]].

=cut
say greet();
)");
};

TEST_F(DocumentLinks, ImportLinksThenPodLinks) {
    TestClient client;
    client.initialize({{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}});
    // The import link comes first, then the POD links in text order. Missing/Mod and L<No/Such>
    // give no link because no module file exists for them, and the blanks around the "|" of the
    // web link are trimmed.
    const json expected = {
        {{"range", script_.range("greet")}, {"target", module_uri("Text/Greet.vkm")}, {"tooltip", "Open module `Text/Greet`"}},
        {{"range", script_.range("foo")}, {"target", module_uri("Foo::Bar.vkm")}, {"tooltip", "Open POD module link `Foo::Bar`"}},
        {{"range", script_.range("web")}, {"target", "https://example.com/docs"},
         {"tooltip", "Open POD link `https://example.com/docs`"}},
    };
    EXPECT_EQ(links(client, workspace_.uri("scripts/main.vks")), expected);

    // The open text is what counts; a document that cannot be read has no links.
    const std::string unsaved = workspace_.uri("scripts/unsaved.vks");
    // This file was never written, so its one link can only come from the opened text.
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", unsaved}, {"languageId", "vesk"}, {"version", 1},
                                                             {"text", "# L<https://a.example>\n"}}}});
    EXPECT_EQ(links(client, unsaved).size(), 1u);
    // A file that cannot be read and a document with an untitled URI both answer an empty array,
    // not an error.
    EXPECT_EQ(links(client, workspace_.uri("scripts/missing.vks")), json::array());
    EXPECT_EQ(links(client, "untitled:Untitled-1"), json::array());
}

TEST_F(DocumentLinks, MetadataDependenciesThenWebAddresses) {
    const auto metadata = vesk::testing::parse_annotated(R"({
  "name": "demo", "repo": "$repo[[https://example.com/repo]]", "homepage": "ftp://example.com",
  "dependencies": {"Missing/Dist": "1", "$ab[[a/b]]": "1", "$greet[[Text/Greet]]": "1"},
  "documentation": "$documentation[[https://example.com/docs]]"
}
)");
    workspace_.write("vesk-distribution.json", metadata.text);
    TestClient client;
    client.initialize({{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}});
    const std::string uri = workspace_.uri("vesk-distribution.json");
    // "Text/Greet" comes before "a/b" because the names are sorted by byte: 'T' is 0x54 and 'a' is
    // 0x61. Missing/Dist has no module file, so it has no link, and the ftp homepage has none
    // either.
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

}  // namespace
}  // namespace vesk::lsp
