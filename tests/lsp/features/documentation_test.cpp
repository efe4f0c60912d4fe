// Rendered documentation through an in-process server with recording stand-ins for the
// renderers: hovers on modules and symbols, the cache and what drops it, completion resolve,
// and "vesk.indexDocs" with its progress, counts and cancellation. Also the symbol sections.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_uri.hpp"
#include "lsp/features/documentation.hpp"
#include "testing/annotated.hpp"
#include "lsp/test_client.hpp"
#include "lsp/test_workspace.hpp"

namespace vesk::lsp {
namespace {

using testing::TestClient;
using testing::TestWorkspace;
namespace fs = std::filesystem;

// ---- Symbol sections ------------------------------------------------------------------------

TEST(SymbolSections, HeadingSuffixMatchesOnlyWholeNames) {
    // Each case is a heading text, a symbol, and whether the text starts with that symbol as a
    // whole name. "gree" fails because it is shorter than the symbol. "greeting", "greet_all" and
    // "greet2" fail because the next character continues the identifier, while a parenthesis,
    // blank or dash ends it.
    const struct {
        const char* text;
        const char* symbol;
        bool matches;
    } cases[] = {
        {"greet", "greet", true},          {"greet(name)", "greet", true}, {"greet - says hello", "greet", true},
        {"greeting", "greet", false},      {"greet_all", "greet", false},  {"greet2", "greet", false},
        {"greetä", "greet", false},        {"greet١", "greet", false},     {"gree", "greet", false},
        {"greet\xE2\x80\x94x", "greet", true},  // an em dash ends the name
        // Every identifier character continues the name: superscript digits, letter numbers,
        // ideographs and letters beyond the basic plane; a combining mark does not.
        {"greet\xC2\xB2(n)", "greet", false},  {"greet\xE2\x85\xAB", "greet", false},
        {"greet\xE5\x90\x8D", "greet", false}, {"greet\xF0\x9D\x90\x80", "greet", false},
        {"greet\xCC\x81", "greet", true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(heading_suffix_matches_symbol(test.text, test.symbol), test.matches) << test.text;
    }
}

// Per these cases, a heading takes one to six leading '#' after optional blanks, followed by a
// space and some text. Seven '#', a tab instead of the space, no text at all, or a '#' inside the
// line give no level, while closing '#' after the text are allowed.
TEST(SymbolSections, HeadingLevels) {
    const struct {
        const char* line;
        std::optional<int> level;
    } cases[] = {
        {"# NAME", 1}, {"  ### `greet`", 3}, {"###### six", 6}, {"####### greet", std::nullopt},
        {"#greet", std::nullopt}, {"## ", std::nullopt}, {"## ##", std::nullopt}, {"text # no", std::nullopt},
        {"## greet ##", 2}, {"#\tgreet", std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(markdown_heading_level(test.line), test.level) << test.line;
}

// A symbol's section runs from its heading to just before the next heading of the same or a lower
// level. Trailing blank lines are dropped and the CRLF becomes a plain newline. "####### wave" is
// no heading, so it stays inside the wave section. A symbol with no heading gets the whole
// markdown back unchanged.
TEST(SymbolSections, SectionOfASymbol) {
    const std::string markdown =
        "# NAME\n\nText/Greet\n\n## function greet(name)\r\n\nSays hello.\n\n### Example\n\ngreet(\"you\")\n\n"
        "## function greeting\n\nThe text.\n\n### `wave`\n\nWaves.\n####### wave\nstill waving\n# END\n";
    const struct {
        const char* symbol;
        std::string section;
    } cases[] = {
        {"greet", "## function greet(name)\n\nSays hello.\n\n### Example\n\ngreet(\"you\")"},
        {"greeting", "## function greeting\n\nThe text.\n\n### `wave`\n\nWaves.\n####### wave\nstill waving"},
        {"wave", "### `wave`\n\nWaves.\n####### wave\nstill waving"},
        {"NAME", "# NAME\n\nText/Greet\n\n## function greet(name)\n\nSays hello.\n\n### Example\n\ngreet(\"you\")\n\n"
                 "## function greeting\n\nThe text.\n\n### `wave`\n\nWaves.\n####### wave\nstill waving"},
        {"missing", markdown},
    };
    for (const auto& test : cases) EXPECT_EQ(symbol_documentation_section(markdown, test.symbol), test.section) << test.symbol;

    // The match does not have to be on the first heading: a later class heading is found, and the
    // section before it stays out.
    EXPECT_EQ(symbol_documentation_section("## method area\nArea.\n## class Shape\nShapes.", "Shape"), "## class Shape\nShapes.");
    EXPECT_EQ(symbol_documentation_section("## method area\nArea.\n## class Shape\nShapes.", "area"), "## method area\nArea.");
    // x² is another name than x: its section is not x's.
    EXPECT_EQ(symbol_documentation_section("## function x\xC2\xB2(a)\nSquares.\n## function x(a)\nSame.", "x"),
              "## function x(a)\nSame.");
}

// ---- Through the server ---------------------------------------------------------------------

// Counts the runs a stand-in recorded.
std::size_t runs_of(const fs::path& program) {
    // Each run appends one line to the program's ".runs" file, so the line count is the run count.
    // A missing file reads as zero runs.
    std::ifstream in(program.string() + ".runs");
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// The arguments of a stand-in's last run, joined by blanks.
std::string last_run(const fs::path& program) {
    // Keeps only the last line read, so the result is empty when nothing has run yet.
    std::ifstream in(program.string() + ".runs");
    std::string last;
    for (std::string line; std::getline(in, line);) last = line;
    return last;
}

// Binary mode writes the text byte for byte with no newline translation. Parent directories are
// created first.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The POD comes before the code and has a NAME heading and one head2 per function. The symbol
// hover tests take their sections from these headings.
constexpr std::string_view greet_module = R"(=pod

=head1 NAME

Text/Greet - greetings

=head2 function greet(name)

Says hello to NAME.

=head2 function greeting

The greeting text.

=cut

function greet(name) { return "hello " _ name; }
function greeting() { return "hello"; }
)";

// "=head" not at the start of a line is no POD.
constexpr std::string_view plain_module = "function plain() { return 1; }\n  =head1 indented\n";

// The $name^ marks name cursor points: module and plain_module lie inside the imported module
// names, greet and plain inside the calls.
const vesk::testing::Annotated main_script = vesk::testing::parse_annotated(R"(from Text/G$module^reet import greet;
from Text/P$plain_module^lain import plain;
say gr$greet^eet("you");
say pl$plain^ain();
)");

json at(const std::string& uri, analysis::Position position) {
    return {{"textDocument", {{"uri", uri}}}, {"position", position}};
}

json open_params(const std::string& uri, const std::string& text, int version = 1) {
    return {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", version}, {"text", text}}}};
}

// A workspace with a documented module, a module without POD and a script using both.
class Documentation : public ::testing::Test {
protected:
    void SetUp() override {
        workspace_.write("modules/Text/Greet.vkm", greet_module);
        workspace_.write("modules/Text/Plain.vkm", plain_module);
        workspace_.write("scripts/main.vks", main_script.text);
    }

    // The untrusted form replaces the empty capabilities with workspace.workspaceTrust.trusted set
    // to false.
    json initialize(TestClient& client, bool trusted = true) {
        json params = {{"capabilities", json::object()}, {"rootUri", workspace_.root_uri()}};
        if (!trusted) params["capabilities"] = {{"workspace", {{"workspaceTrust", {{"trusted", false}}}}}};
        return client.initialize(params);
    }

    // Returns only the result, at the named point of the main script.
    json hover(TestClient& client, std::string_view point) {
        return client.request("textDocument/hover", at(script_uri_, main_script.point(point)))["result"];
    }

    fs::path pod_parse() const { return workspace_.bin() / "pod_parse"; }
    fs::path veskdoc() const { return workspace_.bin() / "veskdoc.pl"; }

    TestWorkspace workspace_{"documentation"};
    const std::string script_uri_ = workspace_.uri("scripts/main.vks");
    const std::string greet_uri_ = workspace_.uri("modules/Text/Greet.vkm");
};

// A rendered hover has a contents object of kind markdown, while the analysis hovers in these
// tests give a bare string. An object therefore means the rendering answered.
bool is_markdown(const json& hover) { return hover.is_object() && hover["contents"].is_object(); }

TEST_F(Documentation, ModuleAndSymbolHoversShowRenderedDocumentationOnce) {
    // Installs the pod_parse program together with record.bash.
    workspace_.install_stand_ins({"pod_parse", "record.bash"});
    TestClient client;
    initialize(client);

    const json module = hover(client, "module");
    ASSERT_TRUE(is_markdown(module)) << module.dump();
    EXPECT_EQ(module["contents"]["kind"], "markdown");
    const std::string value = module["contents"]["value"];
    // The rendered module hover opens with a "## `Text/Greet`" heading, followed by pod_parse's
    // markdown.
    EXPECT_TRUE(value.starts_with("## `Text/Greet`\n\n# NAME\n\nText/Greet - greetings")) << value;
    // The range covers just the module name: "from " takes characters 0 to 4, and the 10
    // characters of Text/Greet run from 5 up to 15.
    EXPECT_EQ(module["range"]["start"], json({{"line", 0}, {"character", 5}}));
    EXPECT_EQ(module["range"]["end"], json({{"line", 0}, {"character", 15}}));
    EXPECT_EQ(runs_of(pod_parse()), 1u);
    // The program gets "-f markdown" and the module's absolute path.
    EXPECT_EQ(last_run(pod_parse()), "-f markdown " + (workspace_.root() / "modules/Text/Greet.vkm").string());

    // The word's section of the declaring module, from the cache: no second run.
    const json symbol = hover(client, "greet");
    ASSERT_TRUE(is_markdown(symbol)) << symbol.dump();
    // Only greet's section is shown, under a "## `greet`" heading. The greeting section that
    // follows is cut off.
    EXPECT_EQ(symbol["contents"]["value"], "## `greet`\n\n## function greet(name)\n\nSays hello to NAME.");
    // Character 4 is just after "say ", where the called name starts.
    EXPECT_EQ(symbol["range"]["start"], json({{"line", 2}, {"character", 4}}));
    EXPECT_EQ(hover(client, "module"), module);
    EXPECT_EQ(runs_of(pod_parse()), 1u) << "the second hover starts no process";

    // A module without POD lines runs nothing and leaves the analysis hover (a bare string).
    const json plain = hover(client, "plain");
    EXPECT_FALSE(is_markdown(plain)) << plain.dump();
    EXPECT_FALSE(is_markdown(hover(client, "plain_module")));
    EXPECT_EQ(runs_of(pod_parse()), 1u);
}

TEST_F(Documentation, RendererOutcomes) {
    struct Case {
        const char* name;
        std::vector<const char*> stand_ins;
        // A status of -1 means no .stdout or .status files are written, so the program keeps its
        // default behaviour.
        int pod_parse_status;  // -1: its own output
        const char* pod_parse_output;
        int veskdoc_status;
        // When this holds a value, the hover must be markdown starting with it; when empty, the
        // analysis hover must answer.
        std::optional<std::string> markdown_start;  // none: the analysis hover answers
        std::size_t pod_parse_runs, veskdoc_runs;
    };
    const std::vector<Case> cases = {
        {"pod_parse renders", {"pod_parse"}, -1, "", -1, "## `Text/Greet`\n\n# NAME", 1, 0},
        {"pod_parse fails alone", {"pod_parse"}, 3, "", -1, std::nullopt, 1, 0},
        {"pod_parse prints only blanks", {"pod_parse"}, 0, " \n\t\n", -1, std::nullopt, 1, 0},
        {"veskdoc.pl alone", {"veskdoc.pl"}, -1, "", -1, "## `Text/Greet`\n\nNAME\n    \n    Text/Greet", 0, 1},
        {"pod_parse fails, veskdoc.pl renders", {"pod_parse", "veskdoc.pl"}, 3, "", -1, "## `Text/Greet`\n\nNAME", 1, 1},
        {"pod_parse succeeds, veskdoc.pl unused", {"pod_parse", "veskdoc.pl"}, 0, "# Fine\n", -1, "## `Text/Greet`\n\n# Fine", 1, 0},
        {"veskdoc.pl fails", {"veskdoc.pl"}, -1, "", 1, std::nullopt, 0, 1},
        {"no renderer", {}, -1, "", -1, std::nullopt, 0, 0},
    };
    for (const auto& test : cases) {
        // A fresh workspace per case keeps each case's ".runs" files from counting earlier cases.
        TestWorkspace workspace("documentation-renderers");
        workspace.write("modules/Text/Greet.vkm", greet_module);
        workspace.write("scripts/main.vks", main_script.text);
        workspace.install_stand_ins({"record.bash"});
        // Only the listed renderers are installed, so "no renderer" has record.bash alone.
        for (const char* name : test.stand_ins) workspace.install_stand_ins({name});
        const fs::path pod = workspace.bin() / "pod_parse", doc = workspace.bin() / "veskdoc.pl";
        // The .stdout and .status files set what pod_parse prints and the status it exits with.
        if (test.pod_parse_status >= 0) {
            write_file(pod.string() + ".stdout", test.pod_parse_output);
            write_file(pod.string() + ".status", std::to_string(test.pod_parse_status));
        }
        if (test.veskdoc_status >= 0) write_file(doc.string() + ".status", std::to_string(test.veskdoc_status));

        TestClient client;
        client.initialize({{"capabilities", json::object()}, {"rootUri", workspace.root_uri()}});
        const std::string uri = workspace.uri("scripts/main.vks");
        // Two hovers per case, with run counts still at most one per renderer. This shows that
        // failed and blank renderings are also kept and not retried on the second hover.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const json answer = client.request("textDocument/hover", at(uri, main_script.point("module")))["result"];
            if (test.markdown_start) {
                ASSERT_TRUE(is_markdown(answer)) << test.name << answer.dump();
                EXPECT_TRUE(answer["contents"]["value"].get<std::string>().starts_with(*test.markdown_start))
                    << test.name << answer.dump();
            } else {
                EXPECT_FALSE(is_markdown(answer)) << test.name << answer.dump();
            }
        }
        EXPECT_EQ(runs_of(pod), test.pod_parse_runs) << test.name;
        EXPECT_EQ(runs_of(doc), test.veskdoc_runs) << test.name;
        // The .env file holds NUL-separated entries, so the split uses '\0'. veskdoc.pl must have
        // been run with PAGER=cat.
        if (test.veskdoc_runs > 0) {
            std::ifstream env(doc.string() + ".env");
            std::string entry;
            bool pager = false;
            while (std::getline(env, entry, '\0')) pager = pager || entry == "PAGER=cat";
            EXPECT_TRUE(pager) << test.name;
        }
    }
}

// The first hover renders once. Each later case sends one notification, then hovers again, and the
// render count grows only when that notification dropped the cached rendering.
TEST_F(Documentation, EachTriggerDropsTheCachedRendering) {
    workspace_.install_stand_ins({"pod_parse", "record.bash"});
    TestClient client;
    initialize(client);
    ASSERT_TRUE(is_markdown(hover(client, "module")));
    ASSERT_EQ(runs_of(pod_parse()), 1u);

    const std::string module_text(greet_module);
    struct Case {
        const char* name;
        std::string method;
        json params;
        bool drops;
    };
    // Opening an unrelated document keeps the cache. Every event on Greet, including one through a
    // path with "..", drops it, and so do configuration, watched-file and workspace-folder
    // changes.
    const std::vector<Case> cases = {
        {"another document opened", "textDocument/didOpen", open_params(workspace_.uri("scripts/other.vks"), "say 1;\n"), false},
        {"opened", "textDocument/didOpen", open_params(greet_uri_, module_text), true},
        {"changed", "textDocument/didChange",
         {{"textDocument", {{"uri", greet_uri_}, {"version", 2}}}, {"contentChanges", {{{"text", module_text + "\n"}}}}},
         true},
        {"closed", "textDocument/didClose", {{"textDocument", {{"uri", greet_uri_}}}}, true},
        {"changed through a path with \"..\"", "textDocument/didOpen",
         open_params(workspace_.uri("modules/Text/../Text/Greet.vkm"), module_text), true},
        {"configuration changed", "workspace/didChangeConfiguration", {{"settings", json::object()}}, true},
        {"watched files changed", "workspace/didChangeWatchedFiles",
         {{"changes", {{{"uri", greet_uri_}, {"type", 2}}}}}, true},
        {"workspace folders changed", "workspace/didChangeWorkspaceFolders",
         {{"event", {{"added", json::array()}, {"removed", json::array()}}}}, true},
    };
    // Starts at 1 for the first hover. With seven dropping cases out of eight, it ends at 8.
    std::size_t expected_runs = 1;
    for (const auto& test : cases) {
        client.notify(test.method, test.params);
        ASSERT_TRUE(is_markdown(hover(client, "module"))) << test.name;
        expected_runs += test.drops ? 1 : 0;
        EXPECT_EQ(runs_of(pod_parse()), expected_runs) << test.name;
    }
}

// A module root configured as "./lib" finds its files under the names the editor and the file
// events use, so that each of them drops the rendering of a file that changed.
TEST(DocumentationCache, AModuleRootWrittenWithDotIsDroppedByTheFilesNames) {
    TestWorkspace workspace("documentation-dotted-root");
    workspace.install_stand_ins({"pod_parse", "record.bash"});
    // Only the head1 text changes between versions, so each rendering shows which version of the
    // file the renderer read.
    const auto module_text = [](const std::string& name) {
        return "=pod\n\n=head1 " + name + "\n\n=cut\n\nfunction f() { return 1; }\n";
    };
    workspace.write("lib/Notes.vkm", module_text("First"));
    const auto script = vesk::testing::parse_annotated("from No$module^tes import f;\nf();\n");
    workspace.write("scripts/main.vks", script.text);
    TestClient client;
    client.initialize({{"capabilities", json::object()},
                       {"rootUri", workspace.root_uri()},
                       {"initializationOptions", {{"vesk", {{"moduleRoots", {"./lib"}}}}}}});
    const std::string script_uri = workspace.uri("scripts/main.vks");
    const std::string notes = workspace.uri("lib/Notes.vkm");
    // Falls back to the whole dumped answer, so a failed comparison shows what came back instead.
    const auto rendered = [&] {
        const json answer = client.request("textDocument/hover", at(script_uri, script.point("module")))["result"];
        return is_markdown(answer) ? answer["contents"]["value"].get<std::string>() : answer.dump();
    };
    ASSERT_EQ(rendered(), "## `Notes`\n\n# First");

    const struct {
        const char* name;
        const char* method;
        json params;
    } changes[] = {
        {"Disk", "workspace/didChangeWatchedFiles", {{"changes", {{{"uri", notes}, {"type", 2}}}}}},
        {"Opened", "textDocument/didOpen", open_params(notes, module_text("Opened"))},
        {"Edited", "textDocument/didChange",
         {{"textDocument", {{"uri", notes}, {"version", 2}}}, {"contentChanges", {{{"text", module_text("Edited")}}}}}},
    };
    // The new text is written to disk before the notification, and the expected heading is the
    // case's name. The rendering must therefore have been dropped and redone for each of the three
    // event kinds.
    for (const auto& change : changes) {
        // The renderer reads the file, which the editor saves.
        workspace.write("lib/Notes.vkm", module_text(change.name));
        client.notify(change.method, change.params);
        EXPECT_EQ(rendered(), "## `Notes`\n\n# " + std::string(change.name)) << change.method;
    }
}

TEST_F(Documentation, UntrustedWorkspacesRenderNothing) {
    workspace_.install_stand_ins({"pod_parse", "record.bash"});
    TestClient client;
    initialize(client, false);
    const json module = hover(client, "module");
    const json symbol = hover(client, "greet");
    EXPECT_FALSE(is_markdown(module)) << module.dump();
    // The symbol hover still answers from analysis, with a string as its contents.
    ASSERT_FALSE(symbol.is_null());
    EXPECT_TRUE(symbol["contents"].is_string()) << "the analysis hover";
    const json item = {{"label", "Text/Greet"}, {"kind", 9}};
    // Resolve returns the item unchanged and runs nothing.
    EXPECT_EQ(client.request("completionItem/resolve", item)["result"], item);
    EXPECT_EQ(runs_of(pod_parse()), 0u);
}

TEST_F(Documentation, ResolveRendersAndTheNextCompletionCarriesIt) {
    workspace_.install_stand_ins({"pod_parse", "record.bash"});
    TestClient client;
    initialize(client);
    const json position = at(script_uri_, {4, 0});
    // Finds the module item by label and kind 9, or returns null if the list has none.
    const auto module_item = [&] {
        const json items = client.request("textDocument/completion", position)["result"];
        for (const auto& item : items) {
            if (item["label"] == "Text/Greet" && item["kind"] == 9) return item;
        }
        return json();
    };
    const json before = module_item();
    ASSERT_FALSE(before.is_null());
    EXPECT_FALSE(before.contains("documentation")) << "completion lists never render";
    EXPECT_EQ(runs_of(pod_parse()), 0u);

    const json resolved = client.request("completionItem/resolve", before)["result"];
    ASSERT_TRUE(resolved.contains("documentation")) << resolved.dump();
    EXPECT_EQ(resolved["documentation"]["kind"], "markdown");
    EXPECT_TRUE(resolved["documentation"]["value"].get<std::string>().starts_with("# NAME"));
    // The next completion list carries the same documentation that resolve produced, without
    // rendering again.
    EXPECT_EQ(module_item()["documentation"], resolved["documentation"]);
    // Only that item: the rendering lands on no neighbour in the list.
    std::vector<std::string> documented;
    const json answer = client.request("textDocument/completion", position);
    for (const auto& item : answer["result"]) {
        // Records label and kind for each item carrying documentation, so any other item that
        // picked it up would show in the list.
        if (item.contains("documentation")) documented.push_back(item["label"].get<std::string>() + " " + item["kind"].dump());
    }
    EXPECT_EQ(documented, std::vector<std::string>{"Text/Greet 9"});
    EXPECT_EQ(runs_of(pod_parse()), 1u);

    // A module without documentation resolves unchanged, once.
    const json plain = {{"label", "Text/Plain"}, {"kind", 9}};
    // Text/Plain has no POD lines, so resolve renders nothing and the count stays at 1.
    EXPECT_EQ(client.request("completionItem/resolve", plain)["result"], plain);
    EXPECT_EQ(runs_of(pod_parse()), 1u);
}

// ---- "vesk.indexDocs" ------------------------------------------------------------------------

json index_params(std::optional<int> token) {
    // The workDoneToken is set only when a token is given, and without one no progress is sent.
    json params = {{"command", "vesk.indexDocs"}, {"arguments", json::array()}};
    if (token) params["workDoneToken"] = *token;
    return params;
}

// Every "$/progress" value in the inbox, in order, as "kind: message (percentage)".
std::vector<std::string> progress_lines(const std::vector<json>& inbox, const json& token) {
    std::vector<std::string> lines;
    for (const auto& message : inbox) {
        if (message.value("method", "") != "$/progress") continue;
        EXPECT_EQ(message["params"]["token"], token);
        const json& value = message["params"]["value"];
        std::string line = value["kind"].get<std::string>() + ": " + value.value("message", "");
        if (value.contains("percentage")) line += " (" + std::to_string(value["percentage"].get<int>()) + ")";
        lines.push_back(std::move(line));
    }
    return lines;
}

json response_to(const std::vector<json>& inbox, int id) {
    for (const auto& message : inbox) {
        // Responses carry no method, so a message with an id but no method is the answer to that
        // request.
        if (!message.contains("method") && message.value("id", json()) == id) return message;
    }
    return nullptr;
}

class DocumentationIndex : public Documentation {
protected:
    // Other.vkm starts with "=head1" at the line start, so it has POD. With it, two of the three
    // modules are documented.
    void SetUp() override {
        Documentation::SetUp();
        workspace_.write("modules/Text/Other.vkm", "=head1 Other\n\nThe other one.\n");
        workspace_.install_stand_ins({"pod_parse", "record.bash"});
    }
    std::string indexed(const char* relative) const {
        return "report: Indexed " + (workspace_.root() / "modules" / relative).string();
    }
};

// The modules are reported in path order. Percentages are done*100/3 in integers: 33, 66, then
// 100. Only begin carries the title, and only end lacks "cancellable".
TEST_F(DocumentationIndex, RendersEveryModuleWithProgressAndCounts) {
    TestClient client;
    initialize(client);
    const json answer = client.request("workspace/executeCommand", index_params(7));
    EXPECT_EQ(answer["result"], json({{"indexed", 3}, {"documented", 2}})) << answer.dump();
    const auto inbox = client.inbox();
    EXPECT_EQ(progress_lines(inbox, 7), (std::vector<std::string>{
                                            "begin: Indexing module documentation (0)",
                                            indexed("Text/Greet.vkm") + " (33)",
                                            indexed("Text/Other.vkm") + " (66)",
                                            indexed("Text/Plain.vkm") + " (100)",
                                            "end: Documentation index ready",
                                        }));
    for (const auto& message : inbox) {
        if (message.value("method", "") != "$/progress") continue;
        const json& value = message["params"]["value"];
        if (value["kind"] == "begin") {
            EXPECT_EQ(value["title"], "VeskScript documentation index");
        }
        EXPECT_EQ(value.contains("cancellable"), value["kind"] != "end") << value.dump();
    }
    std::vector<json> logs;
    for (const auto& message : inbox) {
        if (message.value("method", "") == "window/logMessage") logs.push_back(message["params"]);
    }
    // Exactly one log message, with type 4, giving the documented and total counts.
    EXPECT_EQ(logs, std::vector<json>{json({{"type", 4}, {"message", "Indexed documentation for 2 of 3 VeskScript modules"}})});
    EXPECT_EQ(runs_of(pod_parse()), 2u) << "the module without POD lines runs nothing";

    // Hovers and a second index are served from the cache.
    EXPECT_TRUE(is_markdown(hover(client, "module")));
    EXPECT_EQ(client.request("workspace/executeCommand", index_params(std::nullopt))["result"],
              json({{"indexed", 3}, {"documented", 2}}));
    EXPECT_EQ(runs_of(pod_parse()), 2u);
    EXPECT_EQ(progress_lines(client.inbox(), 7).size(), 5u) << "nothing reported without a token";
}

// With no modules, only begin and end are sent. With one module, its single report is at 100.
TEST(DocumentationIndexEdges, NoModulesAndOneModule) {
    struct Case {
        const char* name;
        std::vector<const char*> modules;
        json result;
        std::vector<std::string> progress;
    };
    const std::vector<Case> cases = {
        {"no modules", {}, {{"indexed", 0}, {"documented", 0}},
         {"begin: Indexing module documentation (0)", "end: Documentation index ready"}},
        {"one module", {"One.vkm"}, {{"indexed", 1}, {"documented", 1}},
         {"begin: Indexing module documentation (0)", "report: Indexed {root}/modules/One.vkm (100)",
          "end: Documentation index ready"}},
    };
    for (const auto& test : cases) {
        TestWorkspace workspace("documentation-index-edges");
        workspace.install_stand_ins({"pod_parse", "record.bash"});
        for (const char* module : test.modules) workspace.write(std::string("modules/") + module, "=pod\n\nOne.\n");
        TestClient client;
        client.initialize({{"capabilities", json::object()}, {"rootUri", workspace.root_uri()}});
        EXPECT_EQ(client.request("workspace/executeCommand", index_params(1))["result"], test.result) << test.name;
        std::vector<std::string> expected = test.progress;
        for (auto& line : expected) {
            // "{root}" is 6 characters long and is replaced by the workspace root path.
            if (auto at = line.find("{root}"); at != std::string::npos) line.replace(at, 6, workspace.root().string());
        }
        EXPECT_EQ(progress_lines(client.inbox(), 1), expected) << test.name;
    }
}

// The cancel for id 2 arrives before the request with that id, which then fails with -32800. Begin
// and end are still sent, and no module is rendered.
TEST_F(DocumentationIndex, CancelledBeforeTheFirstModule) {
    TestClient client;
    initialize(client);
    // The scripted client numbers requests from 1: initialize was 1, the index is 2, then 3.
    client.notify("$/cancelRequest", {{"id", 2}});
    const json answer = client.request("workspace/executeCommand", index_params(5));
    EXPECT_EQ(answer["error"], json({{"code", -32800}, {"message", "Documentation index cancelled"}}));
    EXPECT_FALSE(answer.contains("result"));
    EXPECT_EQ(progress_lines(client.inbox(), 5),
              (std::vector<std::string>{"begin: Indexing module documentation (0)", "end: Documentation index cancelled"}));

    // The third request, without a token, is cancelled the same way and sends no progress.
    client.notify("$/cancelRequest", {{"id", 3}});
    EXPECT_EQ(client.request("workspace/executeCommand", index_params(std::nullopt))["error"]["code"], -32800);
    EXPECT_EQ(progress_lines(client.inbox(), 5).size(), 2u) << "no progress without a token";
    EXPECT_EQ(runs_of(pod_parse()), 0u);
}

TEST_F(DocumentationIndex, CancelledBetweenTwoModulesKeepsWhatWasRendered) {
    TestClient client;
    initialize(client);
    // The server blocks once two messages have gone out, before sending the second report.
    client.hold_after(2);  // begin and the first report go through; the second report waits
    ASSERT_TRUE(client.send_request("workspace/executeCommand", index_params(6)));  // id 2
    ASSERT_TRUE(client.wait_until_server_blocks());
    // The cancel is sent from another thread while the server is blocked. It is joined after
    // release, and sync then waits until everything the server sent has arrived.
    std::thread cancel = client.send_while_server_blocks(Notification{"$/cancelRequest", {{"id", 2}}});
    client.release();
    cancel.join();
    client.sync();
    const auto inbox = client.inbox();
    EXPECT_EQ(response_to(inbox, 2)["error"], json({{"code", -32800}, {"message", "Documentation index cancelled"}}));
    // Two modules were rendered before the cancel took effect, so the progress ends with cancelled
    // and Plain is never reported. No summary log message follows.
    EXPECT_EQ(progress_lines(inbox, 6), (std::vector<std::string>{
                                            "begin: Indexing module documentation (0)",
                                            indexed("Text/Greet.vkm") + " (33)",
                                            indexed("Text/Other.vkm") + " (66)",
                                            "end: Documentation index cancelled",
                                        }));
    for (const auto& message : inbox) EXPECT_NE(message.value("method", ""), "window/logMessage");
    EXPECT_EQ(runs_of(pod_parse()), 2u);
    // The two renderings made before the cancel stay in the cache, so this hover starts no new
    // run.
    EXPECT_TRUE(is_markdown(hover(client, "module")));
    EXPECT_EQ(runs_of(pod_parse()), 2u) << "the entries rendered before the cancellation stay";
}

}  // namespace
}  // namespace vesk::lsp
