// Every query must cope with any text: truncated and mutated sources, invalid UTF-8, CRs and
// positions anywhere. Selection ranges must nest, merged syntax diagnostics must not overlap, a
// word's range holds its position and its text, folds lie inside the document, and rename and
// references agree with each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "analysis/syntax/document.hpp"
#include "analysis/features/folding.hpp"
#include "analysis/features/selection.hpp"
#include "analysis/syntax/tree_walk.hpp"
#include "analysis/features/undefined_locals.hpp"
#include "support/utf8.hpp"

namespace vesk::analysis {
namespace {

// One module that touches most constructs at once: a shebang, a conditional try-import with an
// alias, a block comment over two lines, a class with fields, accessors, default and rest
// parameters, destructuring, a loop, try/catch and a lambda, a CRLF line end, a bodiless function,
// a switch with non-ASCII bytes in a string, a template string and await/spawn, so that its
// prefixes and mutations cut through each of them.
const std::string sample =
    "#!/usr/bin/env vesk\n"
    "from std/io try import say_line, read as slurp if ready;\n"
    "/* A counter\n   with steps. */\n"
    "class Counter extends Base with Named {\n"
    "    let Number count with get, set := 0;\n"
    "    method step(by := 1, ...rest) -> Number {\n"
    "        let {first, second: other} := rest;\n"
    "        for (let i in [1, 2]) { count += by * i; }\n"
    "        try { risky(); } catch (Exception e) { warn e; }\n"
    "        return fn x -> (x + count + first{key} + {k: other}.k);\n"
    "    }\n"
    "}\r\n"
    "function risky;\n"
    "async function main(args) {\n"
    "    switch (args : eq) { case 1: say \"\xC3\xA9\xF0\x9F\x98\x80\"; default: say `t ${args}`; }\n"
    "    let c := new Counter();\n"
    "    return await spawn c.step(2);\n"
    "}\n";

// Every node in pre-order, by the plain cursor protocol.
std::vector<TSNode> nodes_by_cursor(TSNode root) {
    // Pre-order walk: record the current node, descend to its first child if it has one, or else
    // climb until some ancestor has a next sibling; when the climb reaches the root the walk is
    // over and the cursor is freed before returning.
    std::vector<TSNode> nodes;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    for (;;) {
        nodes.push_back(ts_tree_cursor_current_node(&cursor));
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            continue;
        }
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor)) {
                ts_tree_cursor_delete(&cursor);
                return nodes;
            }
        }
    }
}

// Lines past the last one count as valid; otherwise the line's bytes run from its offset to the
// next line's offset (its line break included) or to the end of the text for the last line.
bool line_is_utf8(const Document& document, std::uint32_t line) {
    if (line >= document.line_offsets.size()) return true;
    const std::size_t start = document.line_offsets[line];
    const std::size_t end = line + 1 < document.line_offsets.size() ? document.line_offsets[line + 1] : document.text.size();
    return support::is_valid_utf8(std::string_view(document.text).substr(start, end - start));
}

// Parses the text once and runs every check on that one document; results cast to void are only
// required not to crash or hang.
void check_everything(const std::string& text) {
    const auto document = Document::parse("file:///robust.vkm", text);
    // The shared walk visits exactly the nodes the cursor does, in the same order.
    std::vector<TSNode> walked;
    // Counts leave callbacks; every node visited must be left exactly once, which the check after
    // the comparison requires.
    std::size_t left = 0;
    walk_tree(
        document.tree.root_node(),
        [&](TSNode node, std::span<const TSNode>) {
            walked.push_back(node);
            // Returning true for every node asks the walk to enter all children, so it must cover
            // the same nodes as the cursor.
            return true;
        },
        [&](TSNode) { ++left; });
    const auto expected = nodes_by_cursor(document.tree.root_node());
    ASSERT_EQ(walked.size(), expected.size()) << text;
    for (std::size_t i = 0; i < walked.size(); ++i) {
        ASSERT_TRUE(ts_node_eq(walked[i], expected[i])) << "node " << i << " in\n" << text;
    }
    ASSERT_EQ(left, walked.size());
    // Only neighbouring diagnostics that are both syntax diagnostics are compared, and the
    // comparison is strict, so even touching ranges fail.
    for (std::size_t i = 1; i < document.diagnostics.size(); ++i) {
        const Diagnostic& previous = document.diagnostics[i - 1];
        const Diagnostic& current = document.diagnostics[i];
        if (previous.source == syntax_source && current.source == syntax_source) {
            ASSERT_LT(previous.range.end, current.range.start) << text;
        }
    }
    (void)undefined_local_diagnostics(document);
    const Range full = document.full_range();
    for (const FoldingRange& fold : folding_ranges(document)) {
        // A fold whose start and end lines are equal is rejected.
        ASSERT_LT(fold.start_line, fold.end_line) << "a fold spans more than one line in\n" << text;
        ASSERT_LE(fold.end_line, full.end.line) << text;
    }
    // Probes one line past the end and columns 0, 7, ..., 77, so positions past a line's end and
    // past the document are asked as well.
    for (std::uint32_t line = 0; line <= full.end.line + 1; ++line) {
        for (std::uint32_t character = 0; character < 80; character += 7) {
            const auto word = document.word_at(line, character);
            const auto range = document.word_range(line, character);
            ASSERT_EQ(word.has_value(), range.has_value()) << line << ":" << character << " in\n" << text;
            if (!range) continue;
            // The position as the document reads it (a column past the line's end is its end).
            const Position at = document.position_at(*document.byte_for_position(line, character));
            ASSERT_TRUE(range->start <= at && at <= range->end) << line << ":" << character << " in\n" << text;
            // Columns map back to the word's bytes on lines of well-formed UTF-8 (stray bytes from
            // disk have no column of their own).
            if (!line_is_utf8(document, line)) continue;
            // Converts the word's range back to bytes so the text between them can be compared
            // with the word itself.
            const std::size_t start = *document.byte_for_position(range->start);
            const std::size_t end = *document.byte_for_position(range->end);
            ASSERT_EQ(text.substr(start, end - start), *word) << line << ":" << character << " in\n" << text;
        }
    }
    (void)document.word_ranges("count");
    // Offsets step by 3 up to one past the text's end, so a position beyond the text is also
    // asked.
    for (std::size_t offset = 0; offset <= text.size() + 1; offset += 3) {
        std::vector<Range> ranges;
        collect_selection_ranges(document, document.tree.root_node(), offset, ranges);
        for (std::size_t i = 1; i < ranges.size(); ++i) {
            // The ranges come outermost first: each must contain the next, and the next assertion
            // forbids two equal ranges in a row.
            ASSERT_TRUE(ranges[i - 1].start <= ranges[i].start && ranges[i].end <= ranges[i - 1].end)
                << "offset " << offset << " in\n" << text;
            ASSERT_NE(ranges[i - 1], ranges[i]);
        }
    }
    // A symbol's name must end inside the document, and its full range must start no later than
    // its name.
    for (const Symbol& symbol : document.symbols) {
        ASSERT_LE(symbol.selection_range.end, full.end);
        ASSERT_LE(symbol.range.start, symbol.selection_range.start);
    }
}

bool contains(const std::vector<Location>& locations, const Location& location) {
    return std::find(locations.begin(), locations.end(), location) != locations.end();
}

// References without the declaration are among those with it, and a rename edits only places
// those name.
void check_references_and_rename(const std::string& text) {
    // The module root names a directory the test does not create, so imports do not resolve
    // against files on disk.
    Analyzer analyzer = Analyzer::with_module_roots({}, {"/nonexistent-vesk-robustness/modules"});
    const std::string uri = "file:///robust.vkm";
    analyzer.upsert_document(uri, text);
    const Range full = analyzer.document(uri)->full_range();
    for (std::uint32_t line = 0; line <= full.end.line; ++line) {
        for (std::uint32_t character = 0; character < 60; character += 5) {
            // References including the declaration, the superset that both checks below compare
            // against.
            const auto with = analyzer.references(uri, line, character, true);
            for (const Location& location : analyzer.references(uri, line, character, false)) {
                ASSERT_TRUE(contains(with, location)) << line << ":" << character << " in\n" << text;
            }
            // No edits come back where there is nothing to rename; any edits that do must sit at
            // reference locations and insert exactly the new name.
            const auto edits = analyzer.rename(uri, line, character, "renamed");
            if (!edits) continue;
            for (const WorkspaceTextEdit& edit : *edits) {
                ASSERT_TRUE(contains(with, Location{edit.uri, edit.range})) << line << ":" << character << " in\n" << text;
                ASSERT_EQ(edit.new_text, "renamed");
            }
        }
    }
}

// Prefix lengths step by 5, so truncations fall inside tokens, comments and the multi-byte string;
// references and rename, the slower checks, run on every fifth prefix.
TEST(Robustness, EveryPrefixOfAValidModule) {
    for (std::size_t length = 0; length <= sample.size(); length += 5) {
        check_everything(sample.substr(0, length));
        if (length % 25 == 0) check_references_and_rename(sample.substr(0, length));
    }
}

TEST(Robustness, RandomByteMutations) {
    // A fixed seed gives the same mutations on every run, because std::mt19937 has a
    // standard-defined sequence.
    std::mt19937 random(20261212);
    // The literal is split in two because a hex escape takes every hex digit that follows, so an
    // escape followed directly by "abc" would absorb those letters.
    const std::string alphabet = "{}()[];:=,.\"'`$/*\n\r \x80\xC3\xF0\xFF" "abcXYZ019_";
    // NUL is appended on its own, since constructing a std::string from a C string stops at the
    // first NUL.
    const std::string with_nul = alphabet + std::string(1, '\0');
    for (int round = 0; round < 150; ++round) {
        std::string text = sample;
        for (int edit = 0; edit < 4; ++edit) {
            // Positions run from 0 to the text's size inclusive, so an insertion can append at the
            // end.
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
                case 0: text.insert(at, 1, with_nul[random() % with_nul.size()]); break;
                case 1:
                    if (at < text.size()) {
                        // Erases 1 to 6 bytes; std::string::erase stops at the end of the text
                        // when fewer remain.
                        text.erase(at, 1 + random() % 6);
                    }
                    break;
                default:
                    if (at < text.size()) {
                        text[at] = with_nul[random() % with_nul.size()];
                    }
                    break;
            }
        }
        check_everything(text);
        // Every fifth round also checks references and rename.
        if (round % 5 == 0) check_references_and_rename(text);
    }
}

}  // namespace
}  // namespace vesk::analysis
