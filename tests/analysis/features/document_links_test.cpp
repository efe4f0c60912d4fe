// Document links: import links, one per import whose module resolves, in source order; the JSON
// string search, POD link markup and the metadata links on annotated texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analyzer.hpp"
#include "analysis/features/document_links.hpp"
#include "support/file_uri.hpp"
#include "testing/annotated.hpp"
#include "temp_tree.hpp"

namespace vesk::analysis {
namespace {

// Ws is passed as the workspace root and ws/modules as the module root. Shapes/Point resolves to a
// .vks file and Text/Greet to a .vkm file, so both extensions are searched. Missing/Thing has no
// file and gets no link. The expected list keeps source order, point before greet. Each link's
// target is the resolved file's URI, and its range covers only the module name.
TEST(DocumentLinks, ResolvedImportsInSourceOrder) {
    test::TempTree tree;
    tree.write("ws/modules/Text/Greet.vkm", "function greet() { }\n");
    tree.write("ws/modules/Shapes/Point.vks", "class Point { }\n");
    Analyzer analyzer = Analyzer::with_module_roots({tree / "ws"}, {tree / "ws/modules"});
    const auto fixture = testing::parse_annotated(R"(from $point[[Shapes/Point]] import Point;
from Missing/Thing import nothing;
from $greet[[Text/Greet]] import greet;
)");
    // The document's URI lies outside the temporary tree, so the links can come only from the
    // module root, not from the document's own directory.
    analyzer.upsert_document("file:///w/a.vks", fixture.text);

    const std::vector<DocumentLink> expected = {
        {*support::path_to_uri(tree / "ws/modules/Shapes/Point.vks"), "Open module `Shapes/Point`", fixture.range("point")},
        {*support::path_to_uri(tree / "ws/modules/Text/Greet.vkm"), "Open module `Text/Greet`", fixture.range("greet")},
    };
    EXPECT_EQ(document_links(analyzer, "file:///w/a.vks"), expected);
    // A URI the analyzer was never given yields an empty list, not an error.
    EXPECT_TRUE(document_links(analyzer, "file:///w/unknown.vks").empty());
}

// Found is the byte offset of the opening quote of the first literal at or after start whose raw
// text equals value as the writer escapes it. In `x "a" "a"`, starting at 3 skips the literal that
// opens at 2, so the next match opens at 6. Starting at 9, the text's length, finds nothing. A
// start beyond the end also finds nothing. Empty text finds nothing even for an empty value.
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
    // The text and start are streamed into each failure so the failing case can be told apart.
    for (const auto& test : cases) {
        EXPECT_EQ(find_json_string(test.text, test.start, test.value), test.found) << test.text << " @" << test.start;
    }
}

// Many values found in one pass are found where a search for each alone finds them: quotes
// escaped and not, backslashes, values that occur inside others' literals or overlap them.
TEST(DocumentLinkPieces, FindJsonStringsFindsWhatEachSearchFinds) {
    // These texts mix escaped and plain quotes, backslashes, literals nested in other values, an
    // unterminated literal and an empty text.
    const std::vector<std::string> texts = {
        R"({"a": "b", "b": "a"})",
        R"(x "a\"b" "b" "\"b\"" "a" "\\" "a\\")",
        R"("\"" "" "\\\"" "q\"uote")",
        "\"\xC3\xA9\" \"a\nb\" \"a\\nb\" \"x\"",
        R"({"dependencies": {"x": "y", "y": "x", "x/y": "1"}})",
        "\"unterminated",
        "",
    };
    const std::vector<std::string> values = {"a", "b", "\"b\"", "a\"b", "", "\"", "\\", "a\\", "q\"uote", "\xC3\xA9",
                                             "a\nb", "x", "y", "x/y", "dependencies", "unterminated", "missing"};
    for (const std::string& text : texts) {
        // Start runs to one past the text's length, so starts at the end and beyond the end are
        // compared as well.
        for (std::size_t start = 0; start <= text.size() + 1; ++start) {
            const auto found = find_json_strings(text, start, values);
            // The batch search returns one result per value, in the order of values, so results
            // are compared by index.
            ASSERT_EQ(found.size(), values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(found[i], find_json_string(text, start, values[i])) << text << " @" << start << ": " << values[i];
            }
        }
    }
}

// Markup is found both inside the pod block and after =cut. In L<a|b|c> the target is everything
// after the first bar. A nested L< is not matched: the first > closes the outer markup. Tabs and
// line feeds around a target are trimmed. Blank targets give no candidate.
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
    // The last candidate runs over two lines and carries no annotated range, so its range is
    // cleared here and left empty in the expected list before the lists are compared.
    found.back().range = {};
    EXPECT_EQ(found, expected);
    // The range covers the whole markup, L< and > included: "L<Foo::Bar>" is 11 characters.
    EXPECT_EQ(fixture.range("foo").end.character - fixture.range("foo").start.character, 11u);
    EXPECT_TRUE(pod_link_candidates("L<unterminated").empty());
    // Both an empty target and a target that is blank on each side of the bar give no candidate.
    EXPECT_TRUE(pod_link_candidates("L<> L< | >").empty());
}

// For each case, dependency names are paired with the annotation naming their range, and URL links
// with their field. One annotation per field marks the URL's place.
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
        // Each dependency's name is paired with the range its annotation marks in the parsed text.
        for (const auto& [name, range] : test.dependencies) dependencies.push_back({name, fixture.range(range)});
        EXPECT_EQ(metadata_dependency_links(fixture.text), dependencies) << test.name;
        std::vector<MetadataUrlLink> urls;
        // A URL link holds the URL, the field it came from and the range of its value.
        for (const auto& [field, url] : test.urls) urls.push_back({url, field, fixture.range(field)});
        EXPECT_EQ(metadata_url_links(fixture.text), urls) << test.name;
    }
}

}  // namespace
}  // namespace vesk::analysis
