// The type hierarchy and semantic tokens through an in-process server: items carried through the
// client and back, and the encoded token data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/features/semantic_tokens.hpp"
#include "lsp/server/handlers.hpp"
#include "testing/annotated.hpp"
#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;

class HierarchyServer : public ::testing::Test {
protected:
    void SetUp() override { client_.initialize({{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}}); }

    void open(const std::string& uri, const std::string& text) {
        client_.notify("textDocument/didOpen",
                       {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});
    }
    json result(const std::string& method, json params) { return client_.request(method, std::move(params)).at("result"); }

    testing::TestWorkspace workspace_{"hierarchy"};
    TestClient client_;
};

json at(const std::string& uri, analysis::Position position) {
    return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", position.line}, {"character", position.character}}}};
}

json range_json(const analysis::Range& range) {
    return {{"start", {{"line", range.start.line}, {"character", range.start.character}}},
            {"end", {{"line", range.end.line}, {"character", range.end.character}}}};
}

TEST_F(HierarchyServer, PreparedItemsComeBackForSupertypesAndSubtypes) {
    const auto shapes = vesk::testing::parse_annotated(
        "trait [[Drawable]] { }\nclass $base[[Base]] { }\nclass Sh^ape extends Base but Drawable { }\n"
        "class $sub[[Square]] extends Shape { }\n");
    open("file:///w/shapes.vkm", shapes.text);
    const json prepared = result("textDocument/prepareTypeHierarchy", at("file:///w/shapes.vkm", shapes.point()));
    ASSERT_EQ(prepared.size(), 1U);
    const json& item = prepared[0];
    EXPECT_EQ(item.at("name"), "Shape");
    EXPECT_EQ(item.at("kind"), 5);
    EXPECT_EQ(item.at("detail"), "class");
    EXPECT_EQ(item.at("uri"), "file:///w/shapes.vkm");
    EXPECT_FALSE(item.contains("data"));
    EXPECT_FALSE(item.contains("tags"));

    const json supertypes = result("typeHierarchy/supertypes", {{"item", item}});
    ASSERT_EQ(supertypes.size(), 2U);
    // Key order: same URI, so by name.
    EXPECT_EQ(supertypes[0].at("name"), "Base");
    EXPECT_EQ(supertypes[0].at("selectionRange"), range_json(shapes.range("base")));
    EXPECT_EQ(supertypes[1].at("name"), "Drawable");
    EXPECT_EQ(supertypes[1].at("kind"), 11);
    EXPECT_EQ(supertypes[1].at("selectionRange"), range_json(shapes.ranges.at(0)));

    // The client may add tags and data; they are ignored.
    json echoed = item;
    echoed["tags"] = {1};
    echoed["data"] = {{"anything", true}};
    const json subtypes = result("typeHierarchy/subtypes", {{"item", echoed}});
    ASSERT_EQ(subtypes.size(), 1U);
    EXPECT_EQ(subtypes[0].at("name"), "Square");
    EXPECT_EQ(subtypes[0].at("selectionRange"), range_json(shapes.range("sub")));

    // A trait item comes back as kind 11 and is searched as a trait.
    const json drawable = result("textDocument/prepareTypeHierarchy", at("file:///w/shapes.vkm", {0, 7}));
    ASSERT_EQ(drawable.size(), 1U);
    const json implementers = result("typeHierarchy/subtypes", {{"item", drawable[0]}});
    ASSERT_EQ(implementers.size(), 1U);
    EXPECT_EQ(implementers[0].at("name"), "Shape");

    // Nothing under the cursor: an empty array.
    EXPECT_EQ(result("textDocument/prepareTypeHierarchy", at("file:///w/shapes.vkm", {0, 0})), json::array());
}

TEST_F(HierarchyServer, ItemsOfOtherKindsAnswerNull) {
    open("file:///w/a.vkm", "class Base { }\nclass Sub extends Base { }\n");
    json item = result("textDocument/prepareTypeHierarchy", at("file:///w/a.vkm", {1, 7})).at(0);
    for (const int kind : {13, 2, 8, 1}) {
        item["kind"] = kind;
        EXPECT_EQ(result("typeHierarchy/supertypes", {{"item", item}}), nullptr) << kind;
        EXPECT_EQ(result("typeHierarchy/subtypes", {{"item", item}}), nullptr) << kind;
    }
    // Kinds 6 and 12 convert; only the name and URI find the item again.
    item["kind"] = 12;
    const json supertypes = result("typeHierarchy/supertypes", {{"item", item}});
    ASSERT_EQ(supertypes.size(), 1U);
    EXPECT_EQ(supertypes[0].at("name"), "Base");
}

const json hierarchy_item_a = {
    {"name", "A"},
    {"kind", 5},
    {"uri", "file:///w/a.vkm"},
    {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 1}}}}},
    {"selectionRange", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 1}}}}}};

// A well-shaped item whose URI does not parse is no protocol fault: all four requests answer null.
TEST(HierarchyServerParams, ItemsWithAUriThatDoesNotParseAnswerNull) {
    json item = hierarchy_item_a;
    item["uri"] = "not a uri";
    TestClient client;
    client.initialize();
    for (const std::string method :
         {"typeHierarchy/supertypes", "typeHierarchy/subtypes", "callHierarchy/incomingCalls", "callHierarchy/outgoingCalls"}) {
        const json response = client.request(method, {{"item", item}});
        EXPECT_TRUE(response.contains("result") && response["result"].is_null()) << method << " " << response.dump();
    }
}

// Absolute (line, character, length, type, modifiers) tokens back from the relative encoding.
std::vector<std::vector<std::uint32_t>> decoded(const json& data) {
    std::vector<std::vector<std::uint32_t>> tokens;
    std::uint32_t line = 0;
    std::uint32_t character = 0;
    for (std::size_t i = 0; i + 5 <= data.size(); i += 5) {
        const auto delta_line = data[i].get<std::uint32_t>();
        const auto delta_start = data[i + 1].get<std::uint32_t>();
        line += delta_line;
        character = delta_line == 0 ? character + delta_start : delta_start;
        tokens.push_back({line, character, data[i + 2].get<std::uint32_t>(), data[i + 3].get<std::uint32_t>(),
                          data[i + 4].get<std::uint32_t>()});
    }
    return tokens;
}

TEST_F(HierarchyServer, SemanticTokensDecodeToTheSortedTokens) {
    open("file:///w/a.vks", "function area(side) {\n  return side * side;\n}\nclass Box { }\nsay area(2);\n");
    const json answer = result("textDocument/semanticTokens/full", {{"textDocument", {{"uri", "file:///w/a.vks"}}}});
    EXPECT_FALSE(answer.contains("resultId"));
    using Token = std::vector<std::uint32_t>;
    EXPECT_EQ(decoded(answer.at("data")), (std::vector<Token>{
                                              {0, 9, 4, 3, 1},   // area, function declaration
                                              {0, 14, 4, 7, 1},  // side, parameter declaration
                                              {1, 9, 4, 7, 0},   // side
                                              {1, 16, 4, 7, 0},  // side
                                              {3, 6, 3, 1, 1},   // Box, class declaration
                                              {4, 4, 4, 3, 0},   // area
                                          }));
    EXPECT_EQ(result("textDocument/semanticTokens/full", {{"textDocument", {{"uri", "file:///w/none.vks"}}}}),
              (json{{"data", json::array()}}));
}

// A client knows token types only through the legend of the initialize reply: decoded through
// it, every kind of name gets the type an editor colours it by.
TEST(SemanticTokenLegend, TokensDecodeThroughTheAdvertisedLegend) {
    TestClient client;
    const json legend = client.initialize()["result"]["capabilities"]["semanticTokensProvider"]["legend"];
    ASSERT_TRUE(legend["tokenTypes"].is_array()) << legend.dump();
    ASSERT_EQ(legend["tokenModifiers"], json({"declaration"}));
    const std::string text =
        "from Shapes/Geometry import area;\n"
        "trait Named { }\n"
        "class Box with Named {\n"
        "  let size := 1;\n"
        "  method grow(by) { let next := size + by; return next; }\n"
        "}\n"
        "function make() { return area(1); }\n"
        "say make();\n";
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", "file:///w/a.vks"}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});
    const json data = client.request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", "file:///w/a.vks"}}}})
                          ["result"]["data"];
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // "text type" and " declaration" when bit 0 of the modifiers is set.
    std::vector<std::string> tokens;
    for (const auto& token : decoded(data)) {
        ASSERT_LT(token[3], legend["tokenTypes"].size());
        ASSERT_LE(token[4], 1U);
        std::string shown = lines.at(token[0]).substr(token[1], token[2]) + " " + legend["tokenTypes"][token[3]].get<std::string>();
        if (token[4] == 1) shown += " declaration";
        tokens.push_back(shown);
    }
    // Type names (`Named` after `with`) are no value uses, so they get no reference token; a name
    // imported from a module that is not found is an import, as its module is.
    EXPECT_EQ(tokens, (std::vector<std::string>{
                          "Shapes/Geometry namespace declaration",
                          "area namespace declaration",
                          "Named interface declaration",
                          "Box class declaration",
                          "size property declaration",
                          "grow method declaration",
                          "by parameter declaration",
                          "next variable declaration",
                          "size property",
                          "by parameter",
                          "next variable",
                          "make function declaration",
                          "area namespace",
                          "make function",
                      }));
}

TEST(SemanticTokenEncoding, SortsSkipsAndEncodesRelativeToTheLastWrittenToken) {
    using analysis::SemanticToken;
    using analysis::SymbolKind;
    const auto token = [](std::uint32_t line, std::uint32_t start, std::uint32_t end_line, std::uint32_t end,
                          SymbolKind kind, bool declaration = false) {
        return SemanticToken{{{line, start}, {end_line, end}}, kind, declaration};
    };
    const std::vector<SemanticToken> tokens = {
        token(5, 2, 5, 6, SymbolKind::Import),
        token(3, 4, 3, 8, SymbolKind::Module, true),
        token(3, 9, 4, 1, SymbolKind::Variable),   // spans two lines: left out
        token(3, 12, 3, 12, SymbolKind::Variable),  // empty: left out
        token(3, 10, 3, 13, SymbolKind::Trait),
        token(3, 10, 3, 13, SymbolKind::Field),    // same key: kept, after the first
        token(5, 2, 5, 4, SymbolKind::Method),     // shorter: sorts first
    };
    EXPECT_EQ(encode_semantic_tokens(tokens).data, (std::vector<std::uint32_t>{
                                                       3, 4, 4, 0, 1,  // Module
                                                       0, 6, 3, 2, 0,  // Trait: same line, start difference
                                                       0, 0, 3, 5, 0,  // Field: repeated start
                                                       2, 2, 2, 4, 0,  // Method: two lines down, absolute start
                                                       0, 0, 4, 0, 0,  // Import encodes like a module
                                                   }));
    EXPECT_TRUE(encode_semantic_tokens({}).data.empty());
}

}  // namespace
}  // namespace vesk::lsp
