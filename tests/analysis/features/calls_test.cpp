// Callable signatures, call sites, signature help, inlay hints and the call hierarchy on
// annotated fixtures: `^` is the cursor, `[[...]]` an expected range.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "temp_tree.hpp"
#include "testing/annotated.hpp"
#include "testing/corpus.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

// Appends " new" to constructor labels, so the expected lists show which entry is the class
// constructor.
std::vector<std::string> labels(const Document& document) {
    std::vector<std::string> result;
    for (const CallableSignature& signature : document.signatures) {
        result.push_back(signature.label + (signature.kind == CallableKind::Constructor ? " new" : ""));
    }
    return result;
}

// Labels keep only parameter names, dropping types, `?`, defaults and `...`. Bodiless functions
// and methods give no signature. In these cases each class gets a constructor first, even `class
// Empty;`, taking its `let` and `const` fields in order. Its methods follow, then one signature
// per accessor of a `with` clause.
TEST(CallableSignatures, CollectedPerDeclaration) {
    const struct {
        std::string source;
        std::vector<std::string> expected;
    } cases[] = {
        {"function f(a, b) { }", {"f(a, b)"}},
        {"function f(Int a, b?, c := 1, d ... e) { }", {"f(a, b, c, d, e)"}},
        {"function f();", {}},
        {"class C { method m(x) { } method n; }", {"C() new", "m(x)"}},
        {"class Empty;", {"Empty() new"}},
        {"class P { let x; const y := 2; }", {"P(x, y) new"}},
        {"class Q { let v with get, set, clear, has; }", {"Q(v) new", "get_v()", "set_v(value)", "clear_v()", "has_v()"}},
    };
    for (const auto& c : cases) {
        const Document document = Document::parse("file:///a.vks", c.source);
        EXPECT_EQ(labels(document), c.expected) << c.source;
    }
    // Index 2 is set_v, after the constructor and get_v; its single parameter is named value.
    const Document accessors = Document::parse("file:///a.vks", "class Q { let v with get, set; }");
    ASSERT_EQ(accessors.signatures.size(), 3U);
    EXPECT_EQ(accessors.signatures[2].parameters, std::vector<std::string>{"value"});
}

TEST(CallSites, NamedCalleesOnly) {
    // A member call records the member name, `g()(3)` records g but not the call on its result,
    // and `new C(4)` records nothing. Both the outer and the inner name of a nested call appear,
    // and the non-ASCII name checks UTF-16 ranges.
    const auto fixture = parse_annotated(
        "[[f]](1);\nobj.[[method]](2);\n[[g]]()(3);\nnew C(4);\n[[outer]]([[inner]](5));\n[[caf\xc3\xa9]](6);\n");
    const Document document = Document::parse("file:///a.vks", fixture.text);
    std::vector<CallSite> expected;
    const std::vector<std::string> names = {"f", "method", "g", "outer", "inner", "caf\xc3\xa9"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Unnamed ranges come in opening-marker order, which matches the order of names; at()
        // throws if the fixture has fewer ranges.
        expected.push_back(CallSite{names[i], fixture.ranges.at(i)});
    }
    EXPECT_EQ(document.call_sites, expected);
}

// The call sites stored at parse time are those a fresh walk of the tree finds.
void expect_fresh_walk_agrees(const std::string& text) {
    const Document document = Document::parse("file:///a.vks", text);
    std::vector<CallSite> fresh;
    // Walks the document's own tree from its root, so any difference comes from what was stored at
    // parse time, not from a second parse.
    collect_call_sites(document, document.tree.root_node(), fresh);
    ASSERT_EQ(document.call_sites, fresh) << text;
}

TEST(CallSites, StoredSitesEqualAFreshWalk) {
    std::size_t cases = 0;
    const std::vector<std::string> sources = test::grammar_corpus_sources(VESK_GRAMMAR_CORPUS);
    for (const std::string& source : sources) {
        expect_fresh_walk_agrees(source);
        ++cases;
    }
    // Guards against a corpus that is empty or misread, which would let the loop pass without
    // checking anything.
    EXPECT_GT(cases, 50U);
    // Edited texts: corpus sources cut at random places and glued together, so that calls land in
    // broken and unusual surroundings.
    std::mt19937 random(12);
    for (int i = 0; i < 300; ++i) {
        const std::string& a = sources[random() % sources.size()];
        const std::string& b = sources[random() % sources.size()];
        // random() % (size + 1) picks a cut from 0 to size inclusive, so a prefix may be empty or
        // the whole source. The inserted call is left unclosed and holds a template string with a
        // nested call.
        const std::string text = a.substr(0, random() % (a.size() + 1)) + "f(x, `${g(1)}`, " + b.substr(random() % (b.size() + 1));
        expect_fresh_walk_agrees(text);
    }
}

// Each test gets a fresh temporary tree and an analyzer whose module path lies inside it.
class CallFeatures : public ::testing::Test {
protected:
    test::TempTree tree;
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root() / "no-modules"});
};

// The active parameter is the count of top-level commas before the cursor, so "f(1, 2,^ 3)" gives
// 2. It stops at the last parameter, so a two-parameter f gives 1, and it is 0 when there are
// none. The innermost call around the cursor wins, and `new C` uses the constructor label without
// " new". A member call named like a class, a cursor before the callee and an unknown callee give
// nothing.
TEST_F(CallFeatures, SignatureHelp) {
    const struct {
        std::string source;
        std::optional<SignatureInfo> expected;
    } cases[] = {
        {"function f(a, b, c) { }\nf(1, 2,^ 3);", SignatureInfo{"f(a, b, c)", {"a", "b", "c"}, 2}},
        {"function f(a, b) { }\nf(1, 2, ^3);", SignatureInfo{"f(a, b)", {"a", "b"}, 1}},
        {"function f(a, b, c) { }\nf(g(1, 2), ^3);", SignatureInfo{"f(a, b, c)", {"a", "b", "c"}, 2}},
        {"function f(a, b) { }\nfunction g(x) { }\nf(1, g(^2));", SignatureInfo{"g(x)", {"x"}, 0}},
        {"function f() { }\nf(1, ^2);", SignatureInfo{"f()", {}, 0}},
        {"class C { let x; let y; }\nnew C(1, ^2);", SignatureInfo{"C(x, y)", {"x", "y"}, 1}},
        {"class C { let x; }\nfunction m() { }\nobj.C(^1);", std::nullopt},
        {"function f(a) { }\n^f(1);", std::nullopt},
        {"unknown(^1);", std::nullopt},
        {"function gr\xc3\xbc\xc3\x9f" "e(wer) { }\ngr\xc3\xbc\xc3\x9f" "e(^1);",
         SignatureInfo{"gr\xc3\xbc\xc3\x9f" "e(wer)", {"wer"}, 0}},
        // Commas inside comments and POD between the arguments are no separators.
        {"function f(a, b, c) { }\nf(/* x, y */ 1, ^2);", SignatureInfo{"f(a, b, c)", {"a", "b", "c"}, 1}},
        {"function f(a, b, c) { }\nf(1, // x, y\n ^2);", SignatureInfo{"f(a, b, c)", {"a", "b", "c"}, 1}},
        {"function f(a, b, c) { }\nf(1,\n=pod\na, b\n=cut\n ^2);", SignatureInfo{"f(a, b, c)", {"a", "b", "c"}, 1}},
    };
    for (const auto& c : cases) {
        const auto fixture = parse_annotated(c.source);
        // Every case uses the same URI, so each upsert replaces the previous case's document.
        analyzer.upsert_document("file:///w/a.vks", fixture.text);
        const Position at = fixture.point();
        const auto help = analyzer.signature_help("file:///w/a.vks", at.line, at.character);
        EXPECT_EQ(help, c.expected) << c.source;
    }
}

TEST_F(CallFeatures, SignaturesFromOtherDocumentsYieldToTheCurrentOne) {
    // far exists only in lib.vks, so help for it comes from there; near is declared in both
    // documents.
    analyzer.upsert_document("file:///w/lib.vks", "function far(p, q) { }\nfunction near(z) { }\n");
    const auto fixture = parse_annotated("function near(a, b) { }\nfar(1, ^2);\nnear(3, 4);\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const Position at = fixture.point();
    EXPECT_EQ(analyzer.signature_help("file:///w/a.vks", at.line, at.character),
              (SignatureInfo{"far(p, q)", {"p", "q"}, 1}));
    // The hints for near(3, 4) use a.vks's near(a, b), not lib.vks's near(z). "near(" is five
    // characters, so 3 sits at character 5 and 4 at 8.
    const auto hints = analyzer.inlay_hints("file:///w/a.vks", Range{{2, 0}, {3, 0}});
    EXPECT_EQ(hints, (std::vector<InlayHint>{{"a:", {2, 5}}, {"b:", {2, 8}}}));
}

TEST_F(CallFeatures, InlayHintsForPositionalArguments) {
    // Only positional arguments up to the parameter count get hints, so the 3 in the first call
    // gets none. In the second call the named argument and the spread are skipped, so 2 gets "a:".
    const auto fixture = parse_annotated(
        "function f(a, b) { }\nclass C { let x; }\n"
        "f(^1, ^g(2), 3);\n"
        "f(k: 1, ...xs, ^2);\n"
        "new C(^1);\n"
        "f(^f(^1, ^2), ^3);\n"
        // Comments and POD between the arguments are no arguments.
        "f(/* c */ ^1, ^2);\n"
        "f(^1, // c\n  ^2);\n"
        "f(^1,\n=pod\n\ntext\n\n=cut\n^2);\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const auto& p = fixture.points;
    // In the nested call the outer call's hints (p[4], p[7]) come before the inner call's (p[5],
    // p[6]), so hints are grouped per call, outer first, not ordered by position.
    const std::vector<InlayHint> expected = {{"a:", p[0]},  {"b:", p[1]},  {"a:", p[2]},  {"x:", p[3]},
                                             {"a:", p[4]},  {"b:", p[7]},  {"a:", p[5]},  {"b:", p[6]},
                                             {"a:", p[8]},  {"b:", p[9]},  {"a:", p[10]}, {"b:", p[11]},
                                             {"a:", p[12]}, {"b:", p[13]}};
    EXPECT_EQ(analyzer.inlay_hints("file:///w/a.vks", Range{{0, 0}, {20, 0}}), expected);
    // Only calls meeting the range; an empty range inside a call keeps it.
    EXPECT_EQ(analyzer.inlay_hints("file:///w/a.vks", Range{{4, 0}, {4, 9}}), (std::vector<InlayHint>{{"x:", p[3]}}));
    EXPECT_EQ(analyzer.inlay_hints("file:///w/a.vks", Range{{4, 3}, {4, 3}}), (std::vector<InlayHint>{{"x:", p[3]}}));
    // A document that was never upserted gives an empty list rather than an error.
    EXPECT_TRUE(analyzer.inlay_hints("file:///w/none.vks", Range{{0, 0}, {9, 0}}).empty());
}

TEST_F(CallFeatures, IncomingCallsGroupedPerCaller) {
    // The top-level target() call has no enclosing caller and appears in no group; b calls target
    // twice, giving two ranges in one group.
    const auto lib = parse_annotated("function $target[[tar^get]]() { }\nfunction $b[[b]]() {\n  $b1[[target]]();\n  $b2[[target]]();\n}\ntarget();\n");
    // The member call obj.target() is counted as a call to target, matched by name.
    const auto other = parse_annotated("class K {\n  method $m[[m]]() { obj.$m1[[target]](); }\n}\n");
    analyzer.upsert_document("file:///w/lib.vks", lib.text);
    analyzer.upsert_document("file:///w/b.vks", other.text);
    // The cursor is inside the declared name, and that name's range becomes the item's selection
    // range.
    const auto items = analyzer.prepare_call_hierarchy("file:///w/lib.vks", lib.point().line, lib.point().character);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].name, "target");
    EXPECT_EQ(items[0].selection_range, lib.range("target"));
    EXPECT_EQ(items[0].detail, std::optional<std::string>("function"));
    const auto calls = analyzer.incoming_calls(items[0]);
    ASSERT_EQ(calls.size(), 2U);
    // Key order: the URI first ("b.vks" before "lib.vks").
    EXPECT_EQ(calls[0].from.name, "m");
    EXPECT_EQ(calls[0].from.selection_range, other.range("m"));
    EXPECT_EQ(calls[0].from_ranges, std::vector<Range>{other.range("m1")});
    EXPECT_EQ(calls[1].from.name, "b");
    EXPECT_EQ(calls[1].from_ranges, (std::vector<Range>{lib.range("b1"), lib.range("b2")}));
    // Inside a body but not on a name: nothing to prepare.
    EXPECT_TRUE(analyzer.prepare_call_hierarchy("file:///w/lib.vks", 2, 3).empty());
}

TEST_F(CallFeatures, OutgoingCallsIncludeNestedFunctions) {
    // inner's call to zeta counts toward caller, while the top-level zeta() after caller does not.
    const auto fixture = parse_annotated(
        "function $z[[zeta]]() { }\nfunction $alpha[[alpha]]() { }\n"
        "function ca^ller() {\n  $z1[[zeta]]();\n  $a1[[alpha]]();\n  function inner() { $z2[[zeta]](); }\n  nothing();\n}\n"
        "zeta();\n");
    analyzer.upsert_document("file:///w/a.vks", fixture.text);
    const auto items = analyzer.prepare_call_hierarchy("file:///w/a.vks", fixture.point().line, fixture.point().character);
    ASSERT_EQ(items.size(), 1U);
    const auto calls = analyzer.outgoing_calls(items[0]);
    ASSERT_EQ(calls.size(), 2U);
    // One URI, so by name: alpha, then zeta; nothing() has no declaration and is dropped.
    EXPECT_EQ(calls[0].to.name, "alpha");
    EXPECT_EQ(calls[0].to.selection_range, fixture.range("alpha"));
    EXPECT_EQ(calls[0].from_ranges, std::vector<Range>{fixture.range("a1")});
    EXPECT_EQ(calls[1].to.name, "zeta");
    EXPECT_EQ(calls[1].to.selection_range, fixture.range("z"));
    EXPECT_EQ(calls[1].from_ranges, (std::vector<Range>{fixture.range("z1"), fixture.range("z2")}));
    // The item is looked up again from its URI and selection range, so a range that names no
    // callable, or an unknown URI, gives no calls.
    CallHierarchyItem moved = items[0];
    moved.selection_range = Range{{0, 0}, {0, 1}};
    EXPECT_TRUE(analyzer.outgoing_calls(moved).empty());
    moved.uri = "file:///w/none.vks";
    EXPECT_TRUE(analyzer.outgoing_calls(moved).empty());
}

}  // namespace
}  // namespace vesk::analysis
