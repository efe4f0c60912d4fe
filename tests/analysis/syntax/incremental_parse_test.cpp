// An edited document parsed from the tree of its previous text must be exactly what a fresh parse
// of the same text gives (the same tree and the same collected document) unless it has syntax
// errors: then it is provisional until settled, and settling makes it exactly the fresh parse's.
// Random edits over the grammar corpus and generated sources, with fixed seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "analysis/syntax/incremental_parse.hpp"
#include "support/text_lines.hpp"
#include "testing/corpus.hpp"
#include "testing/same_document_facts.hpp"

namespace vesk::analysis {
namespace {

// ---- sources ----

std::vector<std::string> corpus_sources() { return test::grammar_corpus_sources(VESK_GRAMMAR_CORPUS); }

// A module of `units` declarations of every common shape: imports, POD, classes with fields and
// methods, functions with calls, lambdas, switches, templates and comments.
std::string generated_source(int units) {
    std::string out = "from std/io import say_line, read_file as slurp;\nfrom app/util try import helper, map;\n";
    out += "\n=pod\n\nGenerated.\n\n=cut\n\n";
    for (int i = 0; i < units; ++i) {
        const std::string n = std::to_string(i);
        out += "/* Shape " + n + " */\nclass Shape" + n + " extends BaseShape with Printable {\n";
        out += "    let Number width" + n + " with get, set := " + n + ";\n";
        out += "    method area(Number scale := 1) -> Number {\n";
        out += "        let result := width" + n + " * scale;\n";
        out += "        if (result > 100) { say \"large: \", result; } else { result += 1; }\n";
        out += "        return {kind: 'shape', size: self.area(2), name: `shape ${width" + n + "}`};\n";
        out += "    }\n}\n\n";
        out += "// Adds the rest.\nasync function compute" + n + "(a, b, ...rest) {\n";
        out += "    let doubled := map(rest, fn x -> (x * 2));\n";
        out += "    try { total := a / b; } catch (e) { warn \"failed: \", e; }\n";
        out += "    switch (a) {\n        case 1, 2: say \"small\";\n        default: say \"other\";\n    }\n";
        out += "    let shape := new Shape" + n + "();\n";
        out += "    return helper(doubled[0], name: \"x\") + compute" + n + "(1, 2) + undefined_name;\n}\n\n";
    }
    return out;
}

// ---- random edits ----

// Fragments an editor session types: brackets, quotes, comment starts, keywords, whole statements.
const std::vector<std::string> fragments = {
    "{", "}", "(", ")", "[", "]", ";", ",", ":", ":=", "\"", "'", "`", "${", "/*", "*/", "//", "\n", "\r\n", " ",
    "x", "let ", "const ", "function ", "class ", "method ", "return ", "fn ", "->", "import ", "from ",
    "=pod\n", "=cut\n", "#!", "let y := f(1, 2);\n", "function g(a) { return a + 1; }\n",
    "class C { let f := 1; method m() { return self.f; } }\n", "from a/b import c;\n", "é", "\xF0\x9F\x98\x80",
};

struct Edit {
    std::size_t start;
    std::size_t old_end;
    std::string inserted;
};

// Keeps offsets on UTF-8 character boundaries, as the server's buffer does.
std::size_t character_boundary(const std::string& text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

Edit random_edit(const std::string& text, std::mt19937& random) {
    const auto below = [&](std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound); };
    const std::size_t start = character_boundary(text, below(text.size() + 1));
    Edit edit{start, start, {}};
    switch (random() % 5) {
        case 0:  // type a fragment
            edit.inserted = fragments[below(fragments.size())];
            break;
        case 1:  // delete a few characters
            edit.old_end = character_boundary(text, std::min(text.size(), start + 1 + below(12)));
            break;
        case 2: {  // paste a piece of the text elsewhere
            const std::size_t from = character_boundary(text, below(text.size() + 1));
            const std::size_t to = character_boundary(text, std::min(text.size(), from + below(60)));
            edit.inserted = text.substr(from, to - from);
            break;
        }
        case 3:  // replace a few characters by a fragment
            edit.old_end = character_boundary(text, std::min(text.size(), start + below(8)));
            edit.inserted = fragments[below(fragments.size())];
            break;
        default:  // delete a longer stretch
            edit.old_end = character_boundary(text, std::min(text.size(), start + below(200)));
            break;
    }
    if (edit.old_end < edit.start) edit.old_end = edit.start;
    return edit;
}

// Tree-sitter's point of a byte, counted from the start.
TSPoint naive_point(const std::string& text, std::size_t byte) {
    const std::size_t line_feed = byte == 0 ? std::string::npos : text.rfind('\n', byte - 1);
    const auto row = static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(byte), '\n'));
    return TSPoint{row, static_cast<std::uint32_t>(line_feed == std::string::npos ? byte : byte - line_feed - 1)};
}

bool operator==(TSPoint a, TSPoint b) { return a.row == b.row && a.column == b.column; }

// ---- comparisons ----

std::string node_string(TSNode node) {
    char* raw = ts_node_string(node);
    std::string text(raw);
    std::free(raw);
    return text;
}

// The first difference of the two trees' kinds, extents, flags and fields; empty when none.
std::string tree_difference(TSNode expected, TSNode actual) {
    std::vector<std::pair<TSNode, TSNode>> pending = {{expected, actual}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        const TSPoint as = ts_node_start_point(a), bs = ts_node_start_point(b);
        const TSPoint ae = ts_node_end_point(a), be = ts_node_end_point(b);
        if (ts_node_symbol(a) != ts_node_symbol(b) || ts_node_start_byte(a) != ts_node_start_byte(b) ||
            ts_node_end_byte(a) != ts_node_end_byte(b) || !(as == bs) || !(ae == be) ||
            ts_node_is_missing(a) != ts_node_is_missing(b) || ts_node_is_extra(a) != ts_node_is_extra(b) ||
            ts_node_has_error(a) != ts_node_has_error(b) || ts_node_child_count(a) != ts_node_child_count(b)) {
            std::ostringstream out;
            out << "fresh " << ts_node_type(a) << " " << ts_node_start_byte(a) << "-" << ts_node_end_byte(a) << " ("
                << as.row << ":" << as.column << "-" << ae.row << ":" << ae.column << ")"
                << " vs incremental " << ts_node_type(b) << " " << ts_node_start_byte(b) << "-" << ts_node_end_byte(b)
                << " (" << bs.row << ":" << bs.column << "-" << be.row << ":" << be.column << ")";
            return out.str();
        }
        const std::uint32_t count = ts_node_child_count(a);
        for (std::uint32_t i = count; i-- > 0;) {
            const char* af = ts_node_field_name_for_child(a, i);
            const char* bf = ts_node_field_name_for_child(b, i);
            if ((af == nullptr) != (bf == nullptr) || (af != nullptr && std::string_view(af) != bf)) {
                return std::string("field of child ") + std::to_string(i) + " of " + ts_node_type(a);
            }
            pending.emplace_back(ts_node_child(a, i), ts_node_child(b, i));
        }
    }
    return {};
}

void expect_same_documents(const Document& fresh, const Document& incremental, const std::string& text) {
    SCOPED_TRACE(text.size() < 2000 ? text : std::string("(long text)"));
    test::expect_same_document_facts(incremental, fresh);
    EXPECT_EQ(fresh.local_scopes == nullptr, incremental.local_scopes == nullptr);
}

struct SessionCounts {
    int incremental = 0;   // edits parsed from the previous tree
    int from_errors = 0;   // ... of which started from a tree with syntax errors
    int from_provisional = 0;  // ... of which started from a provisional tree
    int exact_from_provisional = 0;  // ... and ended without syntax errors
    int provisional = 0;   // versions left provisional
    int trees_differ = 0;  // ... whose tree was not the fresh parse's
    int publishes_differ = 0;  // ... whose diagnostics were not the fresh parse's
    std::size_t taken_over = 0;  // top-level nodes whose facts the new version took over

    void report(const char* corpus) const {
        std::printf("%s: %d incremental parses, %d from provisional trees (%d of them exact); %d provisional "
                    "versions, %d with another tree than a fresh parse, %d with other diagnostics\n",
                    corpus, incremental, from_provisional, exact_from_provisional, provisional, trees_differ,
                    publishes_differ);
    }
};

// Settles the stored document and checks that it is then exactly the fresh parse's, and that
// settling said whether the diagnostics changed.
void expect_settled(Analyzer& analyzer, const std::string& uri, const Document& fresh) {
    const std::vector<Diagnostic> before = analyzer.document(uri)->diagnostics;
    const std::optional<bool> changed = analyzer.settle_document(uri, [] { return false; });
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(*changed, before != fresh.diagnostics);
    EXPECT_FALSE(analyzer.document(uri)->provisional);
    EXPECT_TRUE(analyzer.provisional_documents().empty());
    expect_same_documents(fresh, *analyzer.document(uri), fresh.text);
}

// The one edit that turns `text` into `target`: their middle between the common prefix and suffix.
Edit edit_towards(const std::string& text, const std::string& target) {
    std::size_t prefix = 0;
    while (prefix < text.size() && prefix < target.size() && text[prefix] == target[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < text.size() - prefix && suffix < target.size() - prefix &&
           text[text.size() - 1 - suffix] == target[target.size() - 1 - suffix]) {
        ++suffix;
    }
    return Edit{prefix, text.size() - suffix, target.substr(prefix, target.size() - suffix - prefix)};
}

// Edits `text` for `steps` steps through the analyzer as an open document and compares every step
// with a fresh parse: an exact version at once, a provisional one once settled, which happens
// after about half of them (the others are edited further, as typing goes on). A step is one to
// three random edits, or, while the text has syntax errors, sometimes the edit back to the last
// text without errors (as undo does).
void edit_session(std::string text, std::uint32_t seed, int steps, SessionCounts& counts) {
    std::mt19937 random(seed);
    Analyzer analyzer;
    const std::string uri = "file:///nonexistent-incremental/modules/Edited.vkm";
    analyzer.upsert_document(uri, text);
    std::string last_clean = text;
    for (int step = 0; step < steps; ++step) {
        const Document& previous = *analyzer.document(uri);
        std::vector<Edit> edits;
        if (previous.has_syntax_errors() && random() % 2 == 0) {
            edits.push_back(edit_towards(text, last_clean));
        } else {
            for (int count = 1 + static_cast<int>(random() % 3); count > 0; --count) {
                edits.push_back(random_edit(text, random));
                const Edit& edit = edits.back();
                // Later edits address the text after the earlier ones.
                std::string after = text;
                after.replace(edit.start, edit.old_end - edit.start, edit.inserted);
                if (count > 1) {
                    const Edit next = random_edit(after, random);
                    edits.push_back(next);
                    --count;
                }
                break;
            }
        }
        EditRecorder recorder;
        for (const Edit& edit : edits) {
            recorder.record(text, edit.start, edit.old_end, edit.inserted);
            const EditExtent& recorded = recorder.edits()->back();
            ASSERT_TRUE(recorded.start_point == naive_point(text, edit.start));
            ASSERT_TRUE(recorded.old_end_point == naive_point(text, edit.old_end));
            text.replace(edit.start, edit.old_end - edit.start, edit.inserted);
            ASSERT_TRUE(recorded.new_end_point == naive_point(text, edit.start + edit.inserted.size()));
        }
        const auto recorded = recorder.edits();
        ASSERT_TRUE(recorded.has_value());

        const bool from_errors = previous.has_syntax_errors();
        const bool from_provisional = previous.provisional;
        const EditedTree incremental = tree_after_edits(previous, *recorded, text);
        const Document fresh = parse_workspace_document(analyzer.workspace(), uri, text);
        const SyntaxTree& fresh_tree = fresh.tree;
        if (!fresh.has_syntax_errors()) last_clean = text;
        bool trees_differ = false;
        if (incremental.tree) {
            ++counts.incremental;
            if (from_errors) ++counts.from_errors;
            if (from_provisional) ++counts.from_provisional;
            if (from_provisional && incremental.exact) ++counts.exact_from_provisional;
            const std::string difference = tree_difference(fresh_tree.root_node(), incremental.tree.root_node());
            trees_differ = !difference.empty();
            ASSERT_TRUE(difference.empty() || !incremental.exact)
                << "seed " << seed << " step " << step << ": " << difference << "\n"
                << (text.size() < 2000 ? text : std::string("(long text)")) << "\nfresh:       "
                << node_string(fresh_tree.root_node()).substr(0, 2000)
                << "\nincremental: " << node_string(incremental.tree.root_node()).substr(0, 2000);
        }

        const std::vector<Diagnostic> published = analyzer.upsert_document(uri, text, recorded);
        const Document& stored = *analyzer.document(uri);
        counts.taken_over += top_level_nodes_taken_over(stored);
        EXPECT_EQ(published, stored.diagnostics);
        EXPECT_EQ(stored.provisional, incremental.tree && !incremental.exact);
        if (stored.provisional) {
            ++counts.provisional;
            if (trees_differ) ++counts.trees_differ;
            if (published != fresh.diagnostics) ++counts.publishes_differ;
            EXPECT_EQ(analyzer.provisional_documents(), std::vector<std::string>{uri});
            if (random() % 2 == 0 || step + 1 == steps) expect_settled(analyzer, uri, fresh);
        } else {
            EXPECT_EQ(published, fresh.diagnostics);
            expect_same_documents(fresh, stored, text);
        }
        if (::testing::Test::HasFailure()) {
            FAIL() << "seed " << seed << " step " << step;
        }
    }
}

TEST(IncrementalParse, RecordsPointsOfEditsInOrder) {
    // Each edit addresses the text as the edits before it left it; rows count line feeds only.
    std::string text = "ab\r\ncd\nef";
    EditRecorder recorder;
    recorder.record(text, 8, 9, "X\nYZ");  // "ab\r\ncd\neX\nYZ"
    text.replace(8, 1, "X\nYZ");
    recorder.record(text, 1, 5, "");  // "a" + "d\neX\nYZ"
    const auto edits = recorder.edits();
    ASSERT_TRUE(edits.has_value());
    ASSERT_EQ(edits->size(), 2U);
    const EditExtent& first = (*edits)[0];
    EXPECT_EQ(first.start_byte, 8U);
    EXPECT_EQ(first.old_end_byte, 9U);
    EXPECT_EQ(first.new_end_byte, 12U);
    EXPECT_TRUE(first.start_point == (TSPoint{2, 1}));
    EXPECT_TRUE(first.old_end_point == (TSPoint{2, 2}));
    EXPECT_TRUE(first.new_end_point == (TSPoint{3, 2}));
    const EditExtent& second = (*edits)[1];
    EXPECT_TRUE(second.start_point == (TSPoint{0, 1}));
    EXPECT_TRUE(second.old_end_point == (TSPoint{1, 1}));
    EXPECT_TRUE(second.new_end_point == (TSPoint{0, 1}));

    EditRecorder outside;
    outside.record("abc", 2, 4, "x");
    EXPECT_FALSE(outside.edits().has_value());
    EditRecorder whole;
    whole.record("abc", 0, 1, "x");
    whole.abandon();
    EXPECT_FALSE(whole.edits().has_value());
}

TEST(IncrementalParse, EditsThatDoNotFitTheStoredTextParseAfresh) {
    Analyzer analyzer;
    const std::string uri = "file:///nonexistent-incremental/modules/M.vkm";
    analyzer.upsert_document(uri, "let a := 1;\n");
    const Document& stored = *analyzer.document(uri);
    // A replacement of 3 bytes by 1 cannot turn 12 bytes into 14.
    const EditExtent wrong{.start_byte = 4, .old_end_byte = 7, .new_end_byte = 5,
                           .start_point = {0, 4}, .old_end_point = {0, 7}, .new_end_point = {0, 5}};
    EXPECT_FALSE(tree_after_edits(stored, std::span(&wrong, 1), "let abc := 1;\n").tree);
    const std::vector<EditExtent> past_end = {EditExtent{.start_byte = 20, .old_end_byte = 20, .new_end_byte = 22}};
    EXPECT_FALSE(tree_after_edits(stored, past_end, "let a := 1;\nxy").tree);
    // The analyzer then parses afresh; its result is still right.
    EXPECT_EQ(analyzer.upsert_document(uri, "let abc := 1;\n", std::span(&wrong, 1)),
              parse_workspace_document(analyzer.workspace(), uri, "let abc := 1;\n").diagnostics);
}

TEST(IncrementalParse, RandomEditsOverTheGrammarCorpusEqualFreshParses) {
    // Every corpus case, five to a document.
    const std::vector<std::string> sources = corpus_sources();
    ASSERT_GT(sources.size(), 50U);
    SessionCounts counts;
    for (std::size_t first = 0; first < sources.size(); first += 5) {
        std::string text;
        for (std::size_t i = first; i < std::min(sources.size(), first + 5); ++i) text += sources[i] + "\n";
        edit_session(text, static_cast<std::uint32_t>(1000 + first), 10, counts);
        if (::testing::Test::HasFailure()) return;
    }
    counts.report("grammar corpus");
    EXPECT_GT(counts.incremental, 100);
    EXPECT_GT(counts.from_errors, 20);
    EXPECT_GT(counts.from_provisional, 20);
    EXPECT_GT(counts.exact_from_provisional, 5);
    EXPECT_GT(counts.taken_over, 10U);
}

TEST(IncrementalParse, RandomEditsOverGeneratedSourcesEqualFreshParses) {
    // Longer texts, so that most of the tree is reused between the edits.
    SessionCounts counts;
    for (const std::uint32_t seed : {7U, 8U, 9U}) {
        edit_session(generated_source(static_cast<int>(seed) - 4), seed, 30, counts);
        if (::testing::Test::HasFailure()) return;
    }
    counts.report("generated sources");
    EXPECT_GT(counts.incremental, 20);
    EXPECT_GT(counts.from_errors, 5);
    EXPECT_GT(counts.from_provisional, 5);
    EXPECT_GT(counts.taken_over, 10U);
}

TEST(IncrementalParse, DeclarationsAroundAnEditKeepTheirFacts) {
    // Typing on a line inside a long module: the declarations before and after it are taken over
    // (moved by the lines the edit adds), and the document is still exactly a fresh parse's.
    struct Case {
        const char* name;
        const char* inserted;
    };
    for (const Case& test : {Case{"a blank", " "}, Case{"a line", "\n"}, Case{"a statement", "let added := 1;\n"},
                             Case{"a character outside the BMP", "// \xF0\x9F\x98\x80 \n"}}) {
        SCOPED_TRACE(test.name);
        std::string text = generated_source(20);
        Analyzer analyzer;
        const std::string uri = "file:///nonexistent-incremental/modules/Long.vkm";
        analyzer.upsert_document(uri, text);
        const std::size_t at = text.find("// Adds the rest.\nasync function compute10(");
        EditRecorder recorder;
        recorder.record(text, at, at, test.inserted);
        text.insert(at, test.inserted);
        analyzer.upsert_document(uri, text, recorder.edits());
        const Document& edited = *analyzer.document(uri);
        EXPECT_GT(top_level_nodes_taken_over(edited), 30U);
        expect_same_documents(parse_workspace_document(analyzer.workspace(), uri, text), edited, text);
        // Undefined names keep being reported in the declarations taken over.
        EXPECT_GE(std::count_if(edited.diagnostics.begin(), edited.diagnostics.end(),
                                [](const Diagnostic& diagnostic) { return diagnostic.code == "undefined-local"; }),
                  20);
    }
}

TEST(IncrementalParse, TheEditEndingASyntaxErrorTakesOverTheOtherDeclarations) {
    std::string text = generated_source(20);
    Analyzer analyzer;
    const std::string uri = "file:///nonexistent-incremental/modules/Long.vkm";
    analyzer.upsert_document(uri, text);
    const std::size_t at = text.find("    let shape := new Shape10();");
    const auto edit = [&](std::size_t start, std::size_t old_end, std::string_view inserted) {
        EditRecorder recorder;
        recorder.record(text, start, old_end, inserted);
        text.replace(start, old_end - start, inserted);
        analyzer.upsert_document(uri, text, recorder.edits());
        const Document* stored = analyzer.document(uri);
        if (!stored->provisional) {
            expect_same_documents(parse_workspace_document(analyzer.workspace(), uri, text), *stored, text);
        }
        return stored;
    };
    // The broken version stays provisional: the fix is parsed from its tree.
    const Document* broken = edit(at, at, "x ");
    EXPECT_TRUE(broken->has_syntax_errors());
    EXPECT_TRUE(broken->provisional);
    EXPECT_GT(top_level_nodes_taken_over(*broken), 30U);
    const Document* fixed = edit(at, at + 2, "");
    EXPECT_FALSE(fixed->has_syntax_errors());
    EXPECT_FALSE(fixed->provisional);
    EXPECT_GT(top_level_nodes_taken_over(*fixed), 30U);
}

TEST(IncrementalParse, SettlingGivesWayWhenAskedToStop) {
    // A provisional document stays as it is while settling is stopped, and settles once let be.
    std::string text = generated_source(40);
    Analyzer analyzer;
    const std::string uri = "file:///nonexistent-incremental/modules/Long.vkm";
    analyzer.upsert_document(uri, text);
    const std::size_t at = text.find("    let shape := new Shape20();");
    EditRecorder recorder;
    recorder.record(text, at, at, "let (");
    text.insert(at, "let (");
    const std::vector<Diagnostic> published = analyzer.upsert_document(uri, text, recorder.edits());
    ASSERT_TRUE(analyzer.document(uri)->provisional);
    int asked = 0;
    EXPECT_EQ(analyzer.settle_document(uri, [&] { return ++asked > 0; }), std::nullopt);
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(analyzer.document(uri)->provisional);
    EXPECT_EQ(analyzer.document(uri)->diagnostics, published);
    expect_settled(analyzer, uri, parse_workspace_document(analyzer.workspace(), uri, text));
    // Nothing is left to settle.
    EXPECT_EQ(analyzer.settle_document(uri, [] { return true; }), std::optional<bool>(false));
}

}  // namespace
}  // namespace vesk::analysis
