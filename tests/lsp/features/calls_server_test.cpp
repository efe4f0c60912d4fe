// Signature help, inlay hints and the call hierarchy through an in-process server: the protocol
// shapes, and hierarchy items echoed back by the client the way editors do.
#include <gtest/gtest.h>

#include "testing/annotated.hpp"
#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;

// Builds didOpen params for a document at version 1 with languageId "vesk", so the server holds
// the full text of each test document before any request.
json open_params(const std::string& uri, const std::string& text) {
    return {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}};
}

// Shapes the TextDocumentPositionParams that signatureHelp and prepareCallHierarchy take; the
// Position goes into the JSON through its own conversion.
json at(const std::string& uri, analysis::Position position) {
    return {{"textDocument", {{"uri", uri}}}, {"position", position}};
}

const std::string lib_uri = "file:///w/lib.vks";
const std::string use_uri = "file:///w/use.vks";
// The marked text yields .text plus named ranges and points: "decl" spans the whole declaration,
// while "area" is both the name's range and a caret inside the name.
const vesk::testing::Annotated lib = vesk::testing::parse_annotated(
    "$decl[[function $area[[ar$area^ea]](width, height) { return width * height; }]]\n");
// Point "w" sits before the first argument and "help" before the second, so signature help at
// "help" expects parameter index 1, and the inlay hints land exactly on these two points.
const vesk::testing::Annotated use = vesk::testing::parse_annotated(
    "function $report[[report]]() {\n  say $call[[area]]($w^2, $help^3);\n}\n");

// Each test gets a fresh workspace and client; SetUp initializes first and only then opens both
// documents, so requests see lib and use together.
class CallsServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The root URI is built from the workspace directory, so both open documents lie inside
        // the workspace.
        client.initialize({{"capabilities", json::object()}, {"rootUri", "file://" + workspace.root().string()}});
        client.notify("textDocument/didOpen", open_params(lib_uri, lib.text));
        client.notify("textDocument/didOpen", open_params(use_uri, use.text));
    }

    testing::TestWorkspace workspace{"calls"};
    TestClient client;
};

TEST_F(CallsServer, SignatureHelpAndInlayHints) {
    const json help = client.request("textDocument/signatureHelp", at(use_uri, use.point("help")))["result"];
    const json signature = {{"label", "area(width, height)"},
                            {"parameters", json::array({{{"label", "width"}}, {{"label", "height"}}})},
                            {"activeParameter", 1}};
    // The active parameter is 1 both inside the single signature and at the top level, since the
    // caret is before "3", the second argument.
    EXPECT_EQ(help, json({{"signatures", json::array({signature})}, {"activeSignature", 0}, {"activeParameter", 1}}));
    // Position 0,0 is the start of "function", outside any call, so the answer is null rather than
    // an empty signature list.
    EXPECT_TRUE(client.request("textDocument/signatureHelp", at(use_uri, {0, 0}))["result"].is_null());

    const json hints = client.request("textDocument/inlayHint",
                                      {{"textDocument", {{"uri", use_uri}}},
                                       {"range", analysis::Range{{1, 0}, {2, 0}}}})["result"];
    const json expected = json::array(
        {{{"position", use.point("w")}, {"label", "width:"}, {"kind", 2}, {"paddingRight", true}},
         {{"position", use.point("help")}, {"label", "height:"}, {"kind", 2}, {"paddingRight", true}}});
    EXPECT_EQ(hints, expected);
}

TEST_F(CallsServer, HierarchyItemsRoundTrip) {
    // Asked at the caret inside the name "area" in its declaration.
    const json items = client.request("textDocument/prepareCallHierarchy", at(lib_uri, lib.point("area")))["result"];
    ASSERT_EQ(items.size(), 1U) << items.dump();
    // The range covers the whole declaration while selectionRange is just the name, which is what
    // later lets the outgoing call's target compare equal to this item.
    EXPECT_EQ(items[0], json({{"name", "area"},
                              {"kind", 12},
                              {"detail", "function"},
                              {"uri", lib_uri},
                              {"range", lib.range("decl")},
                              {"selectionRange", lib.range("area")}}));

    // The client sends the item back, here with extras of its own, which are ignored.
    json item = items[0];
    item["data"] = {{"anything", 1}};
    item["tags"] = json::array({1});
    // The one caller is report; fromRanges holds the range of the called name inside report's
    // body.
    const json incoming = client.request("callHierarchy/incomingCalls", {{"item", item}})["result"];
    ASSERT_EQ(incoming.size(), 1U) << incoming.dump();
    EXPECT_EQ(incoming[0]["from"]["name"], "report");
    EXPECT_EQ(incoming[0]["from"]["selectionRange"], json(use.range("report")));
    EXPECT_EQ(incoming[0]["fromRanges"], json::array({use.range("call")}));

    // Prepared from the start of report's name range, not from a marked point.
    const json report = client.request("textDocument/prepareCallHierarchy",
                                       at(use_uri, use.range("report").start))["result"][0];
    const json outgoing = client.request("callHierarchy/outgoingCalls", {{"item", report}})["result"];
    ASSERT_EQ(outgoing.size(), 1U) << outgoing.dump();
    // The target equals the prepared item field for field, so both requests describe area
    // identically.
    EXPECT_EQ(outgoing[0]["to"], items[0]);
    EXPECT_EQ(outgoing[0]["fromRanges"], json::array({use.range("call")}));

    // Only functions, methods, classes and traits come back as items; others answer null.
    for (const int kind : {13, 8, 2}) {
        json other = items[0];
        other["kind"] = kind;
        EXPECT_TRUE(client.request("callHierarchy/incomingCalls", {{"item", other}})["result"].is_null()) << kind;
        EXPECT_TRUE(client.request("callHierarchy/outgoingCalls", {{"item", other}})["result"].is_null()) << kind;
    }
    // Kind 11 passes the kind check, and the same callers come back as for the original item.
    json trait = items[0];
    trait["kind"] = 11;
    EXPECT_EQ(client.request("callHierarchy/incomingCalls", {{"item", trait}})["result"], incoming)
        << "matched by name";
}

}  // namespace
}  // namespace vesk::lsp
