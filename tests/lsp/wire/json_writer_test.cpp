// The streaming JSON writer against the document tree: every shape the server writes lists its
// members once, and the two adapters of that list (the tree and the writer) must give exactly the
// same text (the transport prints trees with the replacing error handler), and so parse to the
// same JSON, whatever its strings hold. A member list out of name order fails here.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lsp/server/conversions.hpp"
#include "lsp/wire/json_writer.hpp"
#include "lsp/wire/message.hpp"
#include "lsp/wire/protocol.hpp"
#include "lsp/wire/transport.hpp"

namespace vesk::lsp {
namespace {

// How the transport prints a tree.
std::string tree_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Writes the value through the write_json overload for T into a fresh writer, then copies the
// writer's text into a std::string so the result outlives the writer.
template <typename T>
std::string streamed_text(const T& value) {
    JsonWriter writer;
    write_json(writer, value);
    return std::string(writer.text());
}

// The streamed text is the tree's text byte for byte, and it parses (strictly) to the same JSON.
template <typename T>
void expect_same_as_tree(const T& value, const std::string& what) {
    const std::string streamed = streamed_text(value);
    // encode builds the tree from the same value that was streamed, so a member that one adapter
    // writes and the other leaves out, or writes in another order, shows up as a text mismatch.
    const std::string tree = tree_text(encode(value));
    EXPECT_EQ(streamed, tree) << what;
    json parsed;
    // json::parse throws on text that is not strict JSON. The fatal assertion returns only from
    // this helper, so the comparison below is skipped for text that does not parse.
    ASSERT_NO_THROW(parsed = json::parse(streamed)) << what << ": " << streamed;
    // Both texts are parsed and compared as values, so the check covers what they mean as JSON and
    // not only their bytes.
    EXPECT_EQ(parsed, json::parse(tree)) << what;
}

// Strings that need care: escapes, every control character, non-ASCII text of every length, and
// bytes that are not UTF-8 at all (which the document text may hold when it was read from disk).
const std::vector<std::string> awkward_strings = [] {
    // The nul case is built with an explicit length of 12: a plain literal would end at the \0 and
    // drop " inside".
    std::vector<std::string> strings = {
        "",
        "plain",
        "quote \" and backslash \\ and slash /",
        "tab\tnew line\ncarriage return\rform feed\fbackspace\b",
        std::string("nul \0 inside", 12),
        "\x7f delete is not escaped",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD",  // 2, 3 and 4 bytes, and U+FFFD itself
        "\xE2\x80\xA8 line and paragraph \xE2\x80\xA9 separators",
        "lone continuation \x80 byte",
        "truncated \xE2\x82",
        "truncated at the end \xF0\x9F\x98",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80 half",
        "beyond U+10FFFF \xF4\x90\x80\x80 and \xF5\xFF",
        "\xC3",
        "\xE0\xA0",
        "interrupted \xE2\x28\xA1 sequence",
    };
    // Builds one string of all 32 control characters, 0x00 through 0x1F, so that each of them is
    // escaped in a single pass.
    std::string controls;
    for (char c = 0; c < 0x20; ++c) controls.push_back(c);
    strings.push_back(controls);
    return strings;
}();

// SCOPED_TRACE prints the string that fails, since the same two checks run for every entry.
// json::accept also shows that the streamed text is strict JSON and not just equal to the tree's
// text.
TEST(JsonWriter, StringsAreEscapedAsTheTreePrintsThem) {
    for (const std::string& text : awkward_strings) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(streamed_text(text), tree_text(json(text)));
        EXPECT_TRUE(json::accept(streamed_text(text)));
    }
}

// The fixed seed makes every run draw the same 20000 strings, so a failure here can be reproduced.
TEST(JsonWriter, RandomBytesGiveTheTreesTextAndValidJson) {
    // Bytes drawn mostly from the ranges where UTF-8 decoding decides something.
    std::mt19937 random(14);
    const std::vector<unsigned char> interesting = {0x00, 0x1F, 0x20, '"', '\\', 'a', 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                                    0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                                    0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        // Long enough for runs of eight bytes, with a plain stretch now and then.
        std::string text(random() % 40, '\0');
        for (char& c : text) {
            // One byte in four is any of the 256 values. The others come from the list above, so
            // sequences that are cut short or invalid come up often.
            c = static_cast<char>(random() % 4 == 0 ? random() % 256 : interesting[random() % interesting.size()]);
        }
        // On even rounds with more than 20 bytes, this overwrites 10 bytes at an offset of 0 to 9
        // with ten plain characters. The string keeps its length, and offset plus 10 never goes
        // past the end.
        if (round % 2 == 0 && text.size() > 20) text.replace(random() % 10, 10, "plain text");
        const std::string streamed = streamed_text(text);
        // ASSERT stops at the first failing string and prints it, rather than reporting thousands
        // of failures.
        ASSERT_EQ(streamed, tree_text(json(text))) << ::testing::PrintToString(text);
        ASSERT_TRUE(json::accept(streamed)) << ::testing::PrintToString(text);
    }
}

// The writer inserts the commas between values and the colon after each key itself. This test
// makes only open, close, key and value calls, and checks the punctuation in the result.
TEST(JsonWriter, ScalarsAndNesting) {
    JsonWriter writer;
    writer.begin_object();
    writer.key("a");
    writer.begin_array();
    writer.number(-1);
    // The largest 64-bit unsigned value must print as all of its digits, with no sign and no wrap
    // into a negative number.
    writer.number(std::uint64_t{18446744073709551615U});
    writer.boolean(true);
    writer.null();
    writer.begin_object();
    writer.end_object();
    writer.begin_array();
    writer.end_array();
    writer.end_array();
    // A key is escaped as a string is, so its newline comes out as \n.
    writer.key("b\n");
    writer.string("x");
    writer.end_object();
    EXPECT_EQ(writer.text(), R"({"a":[-1,18446744073709551615,true,null,{},[]],"b\n":"x"})");
}

// Texts of many megabytes leave the heap for a mapping of their own and keep growing there.
TEST(JsonWriter, TextsOfManyMegabytesKeepEveryByte) {
    JsonWriter writer;
    std::string expected = "[";
    writer.begin_array();
    for (int i = 0; i < 500000; ++i) {
        const std::string item = "item " + std::to_string(i) + " \xC3\xA9\n";
        writer.string(item);
        // The expected text is built by hand. The first item has only an opening quote and each
        // later item is preceded by a comma. The item's final newline becomes the two characters
        // \n, while the two-byte é stays raw.
        expected += (i == 0 ? "\"" : ",\"") + item.substr(0, item.size() - 1) + "\\n\"";
    }
    writer.end_array();
    expected += "]";
    // 8 << 20 is 8388608 bytes. This assertion ensures the text really is larger than 8 MiB, so
    // the test covers texts of that size.
    ASSERT_GT(expected.size(), std::size_t{8} << 20);
    // take moves the text out of the writer into a JsonText.
    JsonText taken = writer.take();
    JsonText moved = std::move(taken);
    // A moved-from JsonText reports empty, and it can still be assigned to below.
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(moved.view() == expected);
    // Moving back into the moved-from object must bring the full size with it.
    taken = std::move(moved);
    EXPECT_EQ(taken.size(), expected.size());
}

// One fixture string per slot, so that every string member of every result meets each case.
class ResultShapes : public ::testing::TestWithParam<std::string> {};

// For example, range_of(1) gives 1:2 to 3:4294967295. Each n gives a different range, so a swapped
// range member changes the text. The end character is the largest 32-bit value, so it must print
// unsigned.
Range range_of(std::uint32_t n) { return {{n, n + 1}, {n + 2, std::uint32_t{4294967295U}}}; }

// The uri is built from the parameter too, so uris also carry each awkward string.
TEST_P(ResultShapes, StreamedResultsAreTheTreesText) {
    const std::string& text = GetParam();
    const std::string uri = "file:///w/" + text;

    // One symbol has a detail and the other has none, so both the present and the absent optional
    // are compared.
    expect_same_as_tree(std::vector<DocumentSymbol>{{text, text, 12, range_of(1), range_of(2)},
                                                    {text, std::nullopt, 5, range_of(3), range_of(4)}},
                        "document symbols");
    // An empty list must print the same from both adapters.
    expect_same_as_tree(std::vector<DocumentSymbol>{}, "no document symbols");
    expect_same_as_tree(std::vector<WorkspaceSymbol>{{text, 12, text, uri, range_of(1)}, {text, 13, std::nullopt, uri, range_of(2)}},
                        "workspace symbols");
    const std::vector<analysis::Symbol> records = {
        {.name = text, .uri = uri, .detail = text, .range = range_of(1), .selection_range = range_of(2),
         .scope = std::nullopt, .kind = analysis::SymbolKind::Method},
        {.name = text, .uri = uri, .detail = std::nullopt, .range = range_of(3), .selection_range = range_of(4),
         .scope = range_of(5), .kind = analysis::SymbolKind::Variable},
    };
    // WorkspaceSymbolList holds pointers into records, which must stay alive while it is written
    // and encoded. The two records cover a detail with no scope and a scope with no detail.
    expect_same_as_tree(WorkspaceSymbolList{{&records[0], &records[1]}}, "workspace symbols converted as written");
    // The third item fills every optional member, and the second fills none.
    expect_same_as_tree(std::vector<CompletionItem>{{text, text, 14, MarkupContent{text}, std::nullopt, std::nullopt},
                                                    {text, std::nullopt, 9, std::nullopt, std::nullopt, std::nullopt},
                                                    {text, text, 9, MarkupContent{text}, TextEdit{range_of(3), text}, text}},
                        "completion items");
    const std::string documentation = "# " + text;
    // The second list pairs the numbers 1 and 3 with a pointer to documentation, which must
    // outlive entries for the two calls below.
    const CompletionItems entries{
        {{{text, text, analysis::CompletionKind::Keyword},
          {text, text, analysis::CompletionKind::Module},
          {text, "import", analysis::CompletionKind::Module},
          {text, text, analysis::CompletionKind::Function}},
         range_of(6)},
        {{1, &documentation}, {3, &documentation}}};
    expect_same_as_tree(entries, "completion entries converted as written");
    // The last value is the largest 32-bit value, so it must print unsigned.
    expect_same_as_tree(SemanticTokens{{0, 1, 2, 3, 4, 4294967295U}}, "semantic tokens");
    expect_same_as_tree(SemanticTokens{}, "no semantic tokens");
    expect_same_as_tree(std::vector<Location>{{uri, range_of(1)}, {uri, range_of(7)}}, "locations");
    // An empty optional and a filled one go through the same call, so both branches are compared.
    expect_same_as_tree(std::optional<Location>{}, "no location");
    expect_same_as_tree(std::optional<Location>{Location{uri, range_of(5)}}, "one location");
    expect_same_as_tree(std::vector<DocumentHighlight>{{range_of(1)}, {range_of(2)}}, "highlights");
    // The first uri has two edits, one of them with empty new text, and the second uri has no
    // edits at all.
    expect_same_as_tree(std::optional<WorkspaceEdit>{WorkspaceEdit{{{uri, {{range_of(1), text}, {range_of(2), ""}}}, {"file:///b", {}}}}},
                        "workspace edit");
    expect_same_as_tree(std::optional<WorkspaceEdit>{}, "no workspace edit");
    expect_same_as_tree(std::vector<FoldingRange>{{1, 2, 3, 4, text}, {5, 6, 7, 8, std::nullopt}}, "folding ranges");
    expect_same_as_tree(std::optional<Range>{range_of(9)}, "a range");
    const Diagnostic diagnostic{range_of(1), 2, text, text, text};
    // The three document reports cover a result id that is absent or present, and the flag set
    // with no diagnostics.
    expect_same_as_tree(FullDocumentDiagnosticReport{{diagnostic, diagnostic}, std::nullopt, false}, "document report");
    expect_same_as_tree(FullDocumentDiagnosticReport{{diagnostic}, text, false}, "document report with a result id");
    expect_same_as_tree(FullDocumentDiagnosticReport{{}, text, true}, "unchanged document report");
    // The four entries cover a version that is present or absent, diagnostics that are present or
    // empty, a result id, and the flag set.
    expect_same_as_tree(WorkspaceDiagnosticReport{{{uri, 3, {diagnostic}, std::nullopt, false},
                                                   {uri, std::nullopt, {}, std::nullopt, false},
                                                   {uri, 4, {diagnostic}, text, false},
                                                   {uri, std::nullopt, {}, text, true}}},
                        "workspace report");

    // Notifications, and the answers that are never long, go through the same two adapters.
    expect_same_as_tree(PublishDiagnosticsParams{uri, {diagnostic, diagnostic}, 4}, "published diagnostics");
    // The version is left out, to compare how the absent value is printed.
    expect_same_as_tree(PublishDiagnosticsParams{uri, {}, std::nullopt}, "published diagnostics without a version");
    // The progress token is itself a JSON value, here a string that holds the awkward text.
    const json token = text;
    const WorkDoneProgress begin{"begin", text, text, 0};
    expect_same_as_tree(ProgressParams{token, begin}, "progress begin");
    expect_same_as_tree(WorkDoneProgress{"end", std::nullopt, text, std::nullopt}, "progress end");
    expect_same_as_tree(LogMessageParams{text}, "log message");
    // Unlike begin, this value gives a fifth member, false.
    const WorkDoneProgress refresh{"report", std::nullopt, text, 50, false};
    expect_same_as_tree(ProgressParams{token, refresh}, "progress that cannot be cancelled");
    // Two watchers are registered: one from a plain pattern and one from a relative pattern with a
    // uri base.
    expect_same_as_tree(RegistrationParams{{{text, text, {{{FileSystemWatcher{text}, FileSystemWatcher{RelativePattern{uri, text}}}}}}}},
                        "watcher registration");
    expect_same_as_tree(UnregistrationParams{{{text, text}}}, "watcher unregistration");
    expect_same_as_tree(WorkDoneProgressCreateParams{text}, "progress token creation");
    expect_same_as_tree(std::optional<Hover>{Hover{text, range_of(1)}}, "hover text");
    expect_same_as_tree(Hover{MarkupContent{text}, range_of(2)}, "hover markdown");
    expect_same_as_tree(SignatureHelp{text, {text, ""}, 1}, "signature help");
    // SelectionRange holds a std::unique_ptr, so it cannot be copied out of an initializer list.
    // The chains are built with push_back instead: one with a parent and one without.
    std::vector<SelectionRange> chains;
    chains.push_back({range_of(1), std::make_unique<SelectionRange>(SelectionRange{range_of(2), nullptr})});
    chains.push_back({range_of(3), nullptr});
    expect_same_as_tree(chains, "selection ranges");
    // The same item is reused in the hierarchy list and in both call lists below.
    const HierarchyItem item{text, 12, text, uri, range_of(1), range_of(2)};
    expect_same_as_tree(std::vector<HierarchyItem>{item, {text, 5, std::nullopt, uri, range_of(3), range_of(4)}},
                        "hierarchy items");
    expect_same_as_tree(std::vector<CallHierarchyIncomingCall>{{item, {range_of(5), range_of(6)}}}, "incoming calls");
    expect_same_as_tree(std::vector<CallHierarchyOutgoingCall>{{item, {}}}, "outgoing calls");
    expect_same_as_tree(std::vector<CodeLens>{{range_of(1), Command{text, text, {json(uri), json(text)}}}}, "code lenses");
    // The four actions give the edit member four different alternatives: a WorkspaceEdit, a
    // WorkspaceEditChanges, a CreateFileEdit and std::monostate.
    std::vector<CodeAction> actions;
    actions.push_back({text, "quickfix", std::vector<Diagnostic>{diagnostic}, WorkspaceEdit{{{uri, {{range_of(1), text}}}}}, true});
    actions.push_back({text, "source", std::nullopt, WorkspaceEditChanges{{{uri, {{range_of(2), text}}}, {text, {}}}}, false});
    actions.push_back({text, "quickfix", std::nullopt, CreateFileEdit{uri}, false});
    actions.push_back({text, "source", std::nullopt, std::monostate{}, false});
    expect_same_as_tree(actions, "code actions");
    expect_same_as_tree(std::vector<DocumentLink>{{range_of(1), uri, text}}, "document links");
    expect_same_as_tree(DocumentationIndexResult{3, 2}, "documentation index");
    expect_same_as_tree(ReplInstructions{true, text}, "REPL instructions");
    expect_same_as_tree(toolchain::ToolOutput{{text, "-x"}, text, text, text, true}, "tool output");
    // The nodes include one with a uri and one without, and the edges cover each uri case with
    // both flag values.
    expect_same_as_tree(analysis::DependencyGraph{{{text, "module", uri}, {text, "unresolved", std::nullopt}},
                                                  {{text, text, uri, range_of(1), true}, {text, text, std::nullopt, range_of(2), false}}},
                        "dependency graph");
    expect_same_as_tree(analysis::PackageReport{{text}, {text, "lib"}, {{uri, text, text, text, range_of(1)}}, text},
                        "package report");
    // A default-constructed report checks that its empty members print alike.
    expect_same_as_tree(analysis::PackageReport{}, "empty package report");
}

// Creates one instance per entry of awkward_strings, named
// AwkwardStrings/ResultShapes.StreamedResultsAreTheTreesText/0 and upward.
INSTANTIATE_TEST_SUITE_P(AwkwardStrings, ResultShapes, ::testing::ValuesIn(awkward_strings));

// A response whose result was written as text frames to the same bytes as the same response
// holding the tree, and reads back as that response.
TEST(JsonWriter, WrittenResultsFrameLikeTrees) {
    // The string id holds a quote, a two-byte character, a backslash and a newline, so it must be
    // escaped the same way inside both frames.
    const std::vector<json> ids = {json(7), json("id \"\xC3\xA9\\ \n")};
    // The symbol name holds the byte 0xFF, which is never valid UTF-8, so both paths must print it
    // in the same way.
    const std::vector<DocumentSymbol> symbols = {{"n\xFF", "d", 12, range_of(1), range_of(2)}};
    for (const json& id : ids) {
        // written_response carries text that is already written, while success_response carries
        // the tree. Both must frame to identical bytes.
        const Message written = written_response(id, JsonText(streamed_text(symbols)));
        const Message tree = success_response(id, encode(symbols));
        const std::string framed = frame_message(tree);
        EXPECT_EQ(frame_message(written), framed);
        // Skips the header and the four-byte blank line, then parses the body. It must equal the
        // written message turned back into JSON.
        EXPECT_EQ(message_to_json(written), json::parse(framed.substr(framed.find("\r\n\r\n") + 4)));
    }
    // A notification's params written as text frame the same way.
    const PublishDiagnosticsParams params{"file:///a\xFF", {{range_of(1), 1, "c", "s", "m\n"}}, 2};
    // The tree params are nullptr and the written text takes their place.
    const Message written = Notification{"textDocument/publishDiagnostics", nullptr, JsonText(streamed_text(params))};
    const Message tree = Notification{"textDocument/publishDiagnostics", json(params)};
    const std::string framed = frame_message(tree);
    EXPECT_EQ(frame_message(written), framed);
    EXPECT_EQ(message_to_json(written), json::parse(framed.substr(framed.find("\r\n\r\n") + 4)));
}

}  // namespace
}  // namespace vesk::lsp
