// Syntax diagnostics: ERROR and missing nodes, their ordering and merging.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/incremental_parse.hpp"
#include "analysis/features/folding.hpp"
#include "analysis/features/selection.hpp"
#include "analysis/features/undefined_locals.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

// The default message depends on the code: "missing-node" gets "Missing `;`" and any other code
// the generic parse message. Cases that expect a different missing token pass their own message.
Diagnostic syntax(std::string_view code, Range range, std::string message = "") {
    if (message.empty()) {
        message = code == "missing-node" ? "Missing `;`" : "Could not parse this VeskScript syntax";
    }
    return Diagnostic{std::move(message), syntax_source, code, range, DiagnosticSeverity::Error};
}

// The arguments are start line, start column, end line and end column, in that order.
Range r(std::uint32_t l1, std::uint32_t c1, std::uint32_t l2, std::uint32_t c2) { return {{l1, c1}, {l2, c2}}; }

TEST(MergeSyntaxDiagnostics, SortsAndMergesRangesThatMeet) {
    // This diagnostic comes from the semantic source and covers the same spot as a syntax error
    // would, so it shows that merging leaves other producers' diagnostics untouched.
    const Diagnostic other{"Duplicate top-level function `f`", semantic_source, "duplicate-declaration", r(0, 0, 0, 1),
                           DiagnosticSeverity::Error};
    struct Case {
        std::string title;
        std::vector<Diagnostic> input;
        std::vector<Diagnostic> expected;
    };
    // Worked chain: 0:0-0:5 overlaps 0:3-0:8, giving 0:0-0:8; 0:8-0:9 touches it, giving 0:0-0:9;
    // 0:10-0:11 starts after 0:9 and stays separate. Any merge of two entries yields code
    // "parse-error", even when both were missing nodes.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"disjoint ranges are sorted",
         {syntax("parse-error", r(2, 0, 2, 4)), syntax("missing-node", r(0, 3, 0, 3))},
         {syntax("missing-node", r(0, 3, 0, 3)), syntax("parse-error", r(2, 0, 2, 4))}},
        {"touching ranges merge into one parse error",
         {syntax("parse-error", r(0, 0, 0, 4)), syntax("parse-error", r(0, 4, 1, 2))},
         {syntax("parse-error", r(0, 0, 1, 2))}},
        {"a missing node inside an error is absorbed",
         {syntax("parse-error", r(1, 0, 1, 9)), syntax("missing-node", r(1, 5, 1, 5))},
         {syntax("parse-error", r(1, 0, 1, 9))}},
        {"a missing node at the end of an error is absorbed",
         {syntax("missing-node", r(1, 9, 1, 9)), syntax("parse-error", r(1, 0, 1, 9))},
         {syntax("parse-error", r(1, 0, 1, 9))}},
        {"a merged missing node becomes a parse error",
         {syntax("missing-node", r(1, 9, 1, 9)), syntax("missing-node", r(1, 9, 1, 9))},
         {syntax("parse-error", r(1, 9, 1, 9))}},
        {"nested errors collapse into the outer one",
         {syntax("parse-error", r(0, 0, 3, 0)), syntax("parse-error", r(1, 0, 1, 3)),
          syntax("parse-error", r(2, 0, 2, 1))},
         {syntax("parse-error", r(0, 0, 3, 0))}},
        {"a chain of overlaps widens step by step",
         {syntax("parse-error", r(0, 0, 0, 5)), syntax("parse-error", r(0, 3, 0, 8)),
          syntax("parse-error", r(0, 8, 0, 9)), syntax("parse-error", r(0, 10, 0, 11))},
         {syntax("parse-error", r(0, 0, 0, 9)), syntax("parse-error", r(0, 10, 0, 11))}},
        {"other producers keep their place after the syntax diagnostics",
         {other, syntax("parse-error", r(4, 0, 4, 1))},
         {syntax("parse-error", r(4, 0, 4, 1)), other}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merge_syntax_diagnostics(c.input), c.expected) << c.title;
    }
}

TEST(SyntaxDiagnostics, ValidTextHasNone) {
    // The cases cover empty text, a lone newline, a shebang line and CRLF line endings, none of
    // which may produce a diagnostic.
    for (const std::string text : {"", "\n", "let x := 1;\n", "#!/usr/bin/env vesk\nsay 1;\r\n"}) {
        const auto document = Document::parse("file:///ok.vks", text);
        EXPECT_TRUE(document.diagnostics.empty()) << text;
        EXPECT_FALSE(document.has_syntax_errors()) << text;
    }
}

TEST(SyntaxDiagnostics, ErrorAndMissingNodesAreReportedWhereTheyAre) {
    struct Case {
        std::string annotated;  // [[...]] marks the expected range; empty for a missing node
        std::string_view code;
        std::string message;
    };
    // Empty markers mark zero-width ranges where the token is absent, e.g. "let x := 1" is 10
    // bytes, so the missing `;` is expected at 0:10-0:10.
    const std::vector<Case> cases = {
        {"let x := 1[[]]\nsay x;\n", "missing-node", "Missing `;`"},
        {"say (1[[]];\nsay 2;\n", "missing-node", "Missing `)`"},
        {"say 1;\nlet[[]] := 3;\n", "missing-node", "Missing `identifier`"},
        {"function f() {\n    say 1;\n}\n[[}]]\nsay 2;\n", "parse-error", ""},
        {"say 1;\nsay 2 [[3 4]];\n", "parse-error", ""},
        {"say \"\xF0\x9F\x98\x80\", 2 [[3 4]];\n", "parse-error", ""},
    };
    for (const Case& c : cases) {
        const auto fixture = parse_annotated(c.annotated);
        const auto document = Document::parse("file:///broken.vkm", fixture.text);
        EXPECT_EQ(document.diagnostics, (std::vector<Diagnostic>{syntax(c.code, fixture.range(), c.message)}))
            << c.annotated;
        EXPECT_TRUE(document.has_syntax_errors()) << c.annotated;
    }
}

TEST(SyntaxDiagnostics, EveryDiagnosticIsAnErrorFromTheSyntaxSource) {
    // The inputs include unterminated strings, unbalanced brackets and bytes that are not valid
    // UTF-8, none of which may produce a diagnostic from another source or severity.
    const std::vector<std::string> broken = {
        "let := ;", "function (", "class { method }", "from import x;", "say \"unterminated",
        "if (x { }", "}}}}", "let x := [1, 2;", "\xFF\xFE garbage \x01",
    };
    for (const std::string& text : broken) {
        const auto document = Document::parse("file:///broken.vkm", text);
        EXPECT_FALSE(document.diagnostics.empty()) << text;
        for (const Diagnostic& diagnostic : document.diagnostics) {
            EXPECT_EQ(diagnostic.source, syntax_source) << text;
            EXPECT_EQ(diagnostic.severity, DiagnosticSeverity::Error) << text;
            EXPECT_LE(diagnostic.range.start, diagnostic.range.end) << text;
        }
        // Merged diagnostics never overlap and stay in order.
        for (std::size_t i = 1; i < document.diagnostics.size(); ++i) {
            // The comparison is strict because touching ranges are merged: after merging, one
            // range must end before the next begins.
            EXPECT_LT(document.diagnostics[i - 1].range.end, document.diagnostics[i].range.start) << text;
        }
    }
}

TEST(Document, KeepsItsTreeForLaterWalks) {
    const auto document = Document::parse("file:///tree.vkm", "let x := 1;\n");
    // Copying a Document must not reparse; the tree pointer is shared, so equality of get() proves
    // both copies walk the same tree.
    const Document copy = document;  // copies share the same immutable tree
    EXPECT_EQ(copy.tree.get(), document.tree.get());
    EXPECT_STREQ(ts_node_type(copy.tree.root_node()), "source_file");
    EXPECT_EQ(copy.uri, "file:///tree.vkm");
    // line_offsets holds the byte offset of each line start; "let x := 1;\n" is 12 bytes, so the
    // empty second line starts at 12.
    EXPECT_EQ(copy.line_offsets, (std::vector<std::size_t>{0, 12}));
}

TEST(Document, FurtherChecksSeeTheCollectedDocumentAndComeLast) {
    const std::string text = "function f() { }\nfunction f() { }\n";
    const Diagnostic extra{"extra", "vesk-module", "unresolved-import", r(1, 0, 1, 1), DiagnosticSeverity::Error};
    std::size_t seen_diagnostics = 0;
    std::size_t seen_symbols = 0;
    // The callback runs once syntax diagnostics, symbols and the duplicate-declaration check are
    // in place, and whatever it returns is appended after them.
    const auto document = Document::parse("file:///further.vkm", text, [&](const Document& collected) {
        seen_diagnostics = collected.diagnostics.size();
        seen_symbols = collected.symbols.size();
        return std::vector<Diagnostic>{extra};
    });
    EXPECT_EQ(seen_diagnostics, 1U);  // the duplicate is already there
    EXPECT_EQ(seen_symbols, 2U);
    ASSERT_EQ(document.diagnostics.size(), 2U);
    EXPECT_EQ(document.diagnostics[0].code, "duplicate-declaration");
    EXPECT_EQ(document.diagnostics[1], extra);
    // What only the undefined-local check needs is dropped once the checks ran.
    EXPECT_EQ(document.local_scopes, nullptr);
    // Without a callback, local_scopes stays set, so only a parse that ran further checks drops
    // it.
    EXPECT_NE(Document::parse("file:///further.vkm", text).local_scopes, nullptr);
}

TEST(Document, DeeplyNestedTextParsesAndWalksWithoutExhaustingTheStack) {
    std::string text = "let x := ";
    // 20000 nested parentheses, plus 5000 nested brackets further on, are far deeper than a
    // recursive walk could handle on a typical stack.
    text.append(20000, '(');
    text += "1";
    text.append(20000, ')');
    text += ";\nfunction f() { return ";
    text.append(5000, '[');
    text += "y";
    text.append(5000, ']');
    text += "; }\n";
    const auto document = Document::parse("file:///deep.vkm", text);
    EXPECT_FALSE(document.has_syntax_errors());
    std::vector<FoldingRange> folds;
    collect_folding(document, document.tree.root_node(), folds);
    std::vector<Range> selection;
    // "let x := " is 9 bytes, followed by 20000 '(' bytes, so the literal `1` sits at column
    // 20009, which is where the selection is asked for.
    collect_selection_ranges(document, document.tree.root_node(), 20009, selection);
    // The selection ranges are capped at max_nesting_depth and keep the innermost ones, which is
    // why the last range is exactly the one-character `1`.
    ASSERT_EQ(selection.size(), max_nesting_depth) << "the innermost ranges, no more";
    EXPECT_EQ(selection.back(), (Range{{0, 20009}, {0, 20010}}));
    // The one diagnostic is for `y` inside f, which is never declared; `x` is declared by the let.
    EXPECT_EQ(undefined_local_diagnostics(document).size(), 1U);
}

TEST(Document, AParsePastItsBudgetLeavesTheTextWithOneDiagnosticAndNothingCollected) {
    std::string text;
    // Each function declares itself and one parameter, so 2000 functions give the 4000 symbols
    // expected below.
    for (int i = 0; i < 2000; ++i) text += "function f" + std::to_string(i) + "(x) { return x; }\n";
    const auto within = Document::parse("file:///budget.vkm", text);
    EXPECT_FALSE(within.over_budget);
    EXPECT_EQ(within.symbols.size(), 4000U);
    EXPECT_TRUE(within.diagnostics.empty());

    ParseStart start;
    start.budget = std::chrono::nanoseconds(0);  // spent at tree-sitter's first report of progress
    // The empty braces pass no further checks, so the single diagnostic comes from the budget
    // alone.
    const auto over = Document::parse("file:///budget.vkm", text, {}, std::move(start));
    EXPECT_TRUE(over.over_budget);
    EXPECT_TRUE(over.has_syntax_errors()) << "so that no check relies on a tree it does not have";
    EXPECT_TRUE(over.symbols.empty());
    EXPECT_TRUE(over.signatures.empty());
    ASSERT_EQ(over.diagnostics.size(), 1U);
    EXPECT_EQ(over.diagnostics[0].code, too_complex_code);
    EXPECT_EQ(over.diagnostics[0].source, syntax_source);
    EXPECT_EQ(over.diagnostics[0].severity, DiagnosticSeverity::Warning);
    // The warning gets the empty range at the document start instead of any position inside the
    // unparsed text.
    EXPECT_EQ(over.diagnostics[0].range, Range{});
    EXPECT_EQ(over.text, text);
    // The text is kept as given, so positions and ranges are still worked out from it even though
    // no tree was built.
    EXPECT_EQ(over.full_range(), within.full_range());
    EXPECT_EQ(ts_node_child_count(over.syntax_tree().root_node()), 0U) << "no tree of the text is made up";
    // The tree it holds is not the text's: a next version is parsed afresh, not from it.
    EXPECT_FALSE(tree_after_edits(over, {}, text).tree);
    // A document parsed within budget does offer its tree for reuse.
    EXPECT_TRUE(tree_after_edits(within, {}, text).tree);
}

}  // namespace
}  // namespace vesk::analysis
