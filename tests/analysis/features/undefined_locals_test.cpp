// The undefined-local check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/features/undefined_locals.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

// Builds the diagnostic the check is expected to emit for one undefined name. The fields are, in
// the aggregate order of Diagnostic, the message, semantic_source, the given code and range, and
// always Error severity.
Diagnostic semantic(std::string message, std::string_view code, Range range) {
    return Diagnostic{std::move(message), semantic_source, code, range, DiagnosticSeverity::Error};
}

// One parameterized case. The title becomes the test name, and parse_annotated strips the source's
// markers into ranges.
struct UndefinedCase {
    std::string title;
    std::string source;  // one [[...]] per expected report
};

// Lets gtest name a failing case by its title instead of dumping the struct's bytes.
void PrintTo(const UndefinedCase& c, std::ostream* out) { *out << c.title; }

class UndefinedLocals : public ::testing::TestWithParam<UndefinedCase> {};

// Parses the annotated source and turns every marked range into the exact diagnostic expected
// there, then compares that with what the check reports for the whole document. A name used
// several times in one function is marked only at its first use, so a report for any later use
// makes the vectors differ.
TEST_P(UndefinedLocals, AreReportedOncePerFunction) {
    const UndefinedCase& c = GetParam();
    const auto fixture = parse_annotated(c.source);
    const auto document = Document::parse("file:///locals.vkm", fixture.text);
    // A document with syntax errors gets no undefined-local reports at all, so a broken fixture
    // has to stop here rather than show up as a puzzling empty result.
    ASSERT_FALSE(document.has_syntax_errors()) << fixture.text;
    std::vector<Diagnostic> expected;
    for (const Range& range : fixture.ranges) {
        // Maps the marker's line and character to a byte offset, so the marked name can be cut out
        // of the stripped text. The markers lie inside that text, so the optional is dereferenced
        // directly.
        const std::size_t start = *document.byte_for_position(range.start);
        const std::size_t end = *document.byte_for_position(range.end);
        // For `return [[cout]] + cout * cout;` the range covers the first `cout`, which gives the
        // message Undefined local `cout` with the code undefined-local.
        expected.push_back(semantic("Undefined local `" + fixture.text.substr(start, end - start) + "`",
                                    "undefined-local", range));
    }
    // Each function is reported as a whole before the functions nested in it; compare by place.
    auto actual = undefined_local_diagnostics(document);
    // Sorting by range puts the reports in source order. Here that is also the order of the
    // markers that built expected, because no marker in these cases nests inside another.
    std::stable_sort(actual.begin(), actual.end(), [](const auto& a, const auto& b) { return a.range < b.range; });
    EXPECT_EQ(actual, expected);
}

// Marked identifiers are exactly the expected reports, and every unmarked one must stay silent.
// `say c` before `let c` is silent, so a declaration counts for the whole function wherever it
// sits. `read` is reported because the import binds it only as `slurp`. `x` after `fn x -> x` is
// reported because lambda parameters stay inside the lambda. `second` is reported because `let
// {first, second: other}` binds `other`. `q` is reported once in each of three scope roots.
const UndefinedCase undefined_cases[] = {
    {"misspelled_name_reported_once", "function f(count) {\n    return [[cout]] + cout * cout;\n}\n"},
    {"parameters_locals_and_later_declarations",
     "function f(a, Number b := 1, ...rest) {\n    say c, a, b, rest;\n    let c := a;\n}\n"},
    {"fields_of_the_enclosing_class",
     "class Counter {\n    let count := 0;\n    method inc(step) {\n        count += step;\n"
     "        return [[total]];\n    }\n}\n"},
    {"top_level_names_builtins_and_imports",
     "from std/io import say_line, read as slurp;\nlet limit := 3;\nclass Shape;\ntrait Named { }\n"
     "function helper;\n"
     "function f() {\n    say_line(slurp(limit), Shape, Named, helper, to_string(self), Array, Exception);\n"
     "    return [[read]];\n}\n"},
    {"code_outside_functions_is_not_checked", "say nowhere;\nlet x := also_nowhere;\n"},
    {"nested_functions_see_the_enclosing_locals",
     "function outer(a) {\n    let n := a;\n    let inner := function (b) { return n + b + [[m]]; };\n"
     "    function named() { return inner(n); }\n    return [[m]];\n}\n"},
    {"lambda_parameters_and_bindings_are_declared_in_their_body",
     "function f(xs) {\n    let g := fn x -> (x + 1);\n    let h := fn (a, b) -> { let s := a + b; return s; };\n"
     "    return g(h(xs, [[y]]));\n}\n"},
    {"misspelled_name_in_a_lambda_body", "function f(xs) {\n    return fn x -> (x + [[z]]);\n}\n"},
    {"lambda_parameters_stay_inside_the_lambda",
     "function f() {\n    let g := fn x -> x;\n    return [[x]];\n}\n"},
    {"functions_inside_lambdas_see_the_lambda_parameters",
     "function f() {\n    return fn x -> function () { return x + [[w]]; };\n}\n"},
    {"keys_members_and_named_arguments_are_not_variables",
     "function f(d, o) {\n    let e := {first: 1, 'second': 2, typeof: 3};\n"
     "    return d{first} + d{typeof} + o.size + f(name: 1);\n}\n"},
    {"dynamic_member_property_is_a_value", "function f(o) {\n    return o.([[key]]);\n}\n"},
    {"destructured_names_are_declared",
     "function f(p) {\n    let {first, second: other} := p;\n    return first + other + [[second]];\n}\n"},
    {"parameter_types_are_not_values", "function f(str n, Number m) {\n    return n + m;\n}\n"},
    {"types_and_constructors", "function f() {\n    return new Thing() + [[Thing]].make() + Array;\n}\n"},
    {"loop_and_catch_variables",
     "function f(xs) {\n    for (let item in xs) { say item; }\n    for (each in xs) { say each; }\n"
     "    try { risky(); } catch (error) { say error; }\n}\nfunction risky;\n"},
    {"switch_mode_names_are_not_values",
     "function f(v) {\n    switch (v : custom) {\n        case 1: say v;\n        default: say [[w]];\n    }\n}\n"},
    {"builtin_classes_and_special_names_are_known",
     "function f() {\n    return [Any, Class, Null, Object, Collection, Exception, AssertionException, TypeException,\n"
     "        CancelledException, TimeoutException, ChannelClosedException, Array, Dict, PairList, Set, Bag,\n"
     "        Pair, String, BinaryString, Number, Boolean, Regexp, Function, to_binary, to_string, self,\n"
     "        [[Bogus]], [[to_text]]];\n}\n"},
    {"bindings_in_nested_blocks_are_declared_for_the_whole_function",
     "function f(x) {\n    if (x) { let inner := 1; }\n    while (x) { let deeper := 2; }\n"
     "    return inner + deeper + [[y]];\n}\n"},
    {"only_the_nearest_class_gives_fields",
     "class Outer {\n    let a := 1;\n    method m() {\n        class Inner {\n            let b := 2;\n"
     "            method n() { return [[a]] + b; }\n        }\n        return a;\n    }\n}\n"},
    {"a_trait_between_does_not_hide_the_class_fields",
     "class C {\n    let f := 1;\n    trait T {\n        method m() { return f + [[g]]; }\n    }\n}\n"},
    {"methods_and_function_expressions_are_scope_roots",
     "class K {\n    method a() { return [[q]]; }\n    method b() { return [[q]]; }\n}\n"
     "let x := function () { return [[q]]; };\n"},
};

// The name generator uses each title as the test name, so titles must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Locals, UndefinedLocals, ::testing::ValuesIn(undefined_cases),
                         [](const auto& test) { return test.param.title; });

// A syntax error anywhere (the second line of the first source) or a wildcard import suppresses
// every report. This holds even for a function that gets one when it stands alone.
TEST(UndefinedLocals, AreNotCheckedWithSyntaxErrorsOrWildcardImports) {
    const std::vector<std::string> sources = {
        "function f() { return nowhere; }\nlet broken := ;\n",
        "from std/all import *;\nfunction f() { return nowhere; }\n",
    };
    for (const std::string& source : sources) {
        const auto document = Document::parse("file:///locals.vkm", source);
        EXPECT_TRUE(undefined_local_diagnostics(document).empty()) << source;
    }
    // The same function alone is reported.
    EXPECT_EQ(undefined_local_diagnostics(Document::parse("file:///locals.vkm", "function f() { return nowhere; }\n"))
                  .size(),
              1U);
}

// Undefined locals come only from undefined_local_diagnostics. Parsing this source, which the
// previous test reports once, must leave the document's own diagnostics empty.
TEST(UndefinedLocals, ParseItselfNeverReportsThem) {
    const auto document = Document::parse("file:///locals.vkm", "function f() { return nowhere; }\n");
    EXPECT_TRUE(document.diagnostics.empty());
}

// Starting the check at the innermost function expression must still see every outer declaration.
// size is a field of Box, by a parameter of grow, extra a local of grow and step the lambda's
// parameter, so only gap is reported. The whole-document run must give exactly the same single
// report.
TEST(UndefinedLocals, AnalysisFromAnInnerNodeSeesTheEnclosingDeclarations) {
    const auto fixture = parse_annotated(
        "class Box {\n    let size := 1;\n    method grow(by) {\n        let extra := 2;\n"
        "        return fn step -> function () { return size + by + extra + step + [[gap]]; };\n    }\n}\n");
    const auto document = Document::parse("file:///inner.vkm", fixture.text);
    ASSERT_FALSE(document.has_syntax_errors());
    // The innermost function expression, found by walking down to the marked identifier.
    const auto offset = *document.byte_for_position(fixture.range().start);
    // Value-initialized, so ts_node_is_null holds until a function_expression is found on the way
    // down.
    TSNode inner{};
    // Each step moves one level deeper, to the child that contains or follows the offset, and the
    // loop ends when a leaf yields a null child. The last function_expression seen is therefore
    // the one nearest the marked identifier.
    for (TSNode node = document.tree.root_node(); !ts_node_is_null(node);
         node = ts_node_first_child_for_byte(node, static_cast<std::uint32_t>(offset))) {
        if (std::string_view(ts_node_type(node)) == "function_expression") {
            inner = node;
        }
    }
    ASSERT_FALSE(ts_node_is_null(inner));
    std::vector<Diagnostic> out;
    // Passes known_names(document) as the names known for the whole document; reports are appended
    // to out.
    collect_undefined_local_diagnostics_in_node(document, inner, known_names(document), out);
    EXPECT_EQ(out, (std::vector<Diagnostic>{semantic("Undefined local `gap`", "undefined-local", fixture.range())}));
    EXPECT_EQ(undefined_local_diagnostics(document), out);
}

// Every identifier marked with [[...]] in the source is a value use; every other identifier is not.
void expect_value_uses(const char* source) {
    const auto fixture = parse_annotated(source);
    const auto document = Document::parse("file:///usage.vkm", fixture.text);
    ASSERT_FALSE(document.has_syntax_errors()) << fixture.text;
    std::vector<Range> uses;
    // An explicit stack walks the whole tree without recursion. With the reverse push below, nodes
    // are visited in pre-order, so identifiers, and with them the uses, come out in source order,
    // matching the order of fixture.ranges.
    std::vector<TSNode> stack = {document.tree.root_node()};
    std::vector<TSNode> identifiers;
    while (!stack.empty()) {
        const TSNode node = stack.back();
        stack.pop_back();
        if (std::string_view(ts_node_type(node)) == "identifier") {
            identifiers.push_back(node);
        }
        // Children are pushed last to first, so the first child is popped next.
        for (std::uint32_t i = ts_node_child_count(node); i > 0; --i) {
            stack.push_back(ts_node_child(node, i - 1));
        }
    }
    for (const TSNode identifier : identifiers) {
        // Each identifier is judged by its place in the tree alone, whether or not its name is
        // declared anywhere.
        if (identifier_is_value_usage(document, identifier)) {
            uses.push_back(document.node_range(identifier));
        }
    }
    EXPECT_EQ(uses, fixture.ranges) << fixture.text;
}

// In the first fixture the parameter types, `key`, `size` and `Point` are names, while `n` inside
// the dictionary and `d` before `{key}` and `.size` are values. In the second, the imported
// `say_line` is a name but its call is a value. In the third, `g` as a call target is a value,
// while the binding names `i`, `e`, `w` and `q` are not.
TEST(IdentifierIsValueUsage, DistinguishesUsesFromNames) {
    // Every identifier marked with [[...]] is a value use; every other identifier is not. One
    // fixture per group of parent kinds.
    for (const char* source : {
             // types, bare keys, member properties and constructor targets
             "function f(Number n, str m) {\n"
             "    let d := {key: [[n]]};\n"
             "    say [[d]]{key}, [[d]].size, [[m]];\n"
             "    return new Point([[n]]);\n"
             "}\n",
             // imports, return types, declaration names and the switch mode
             "from std/io import say_line, read as slurp;\n"
             "function f(v) -> Number {\n"
             "    switch ([[v]] : eq) { default: say [[slurp]]; }\n"
             "    return [[say_line]]([[v]]);\n"
             "}\n",
             // the names of loop, catch, let-expression and lambda bindings; their uses are values
             "function f(xs) {\n"
             "    for (let i in [[xs]]) { say [[i]]; }\n"
             "    try { [[g]](); } catch (e) { warn [[e]]; }\n"
             "    let v := let w := 2 in [[w]];\n"
             "    return fn q -> [[q]] + [[v]];\n"
             "}\n",
             // field, method and predeclaration names
             "class K {\n"
             "    let z := [[y]];\n"
             "    method m() { return [[z]]; }\n"
             "}\n"
             "function later;\n",
         }) {
        expect_value_uses(source);
    }
}

}  // namespace
}  // namespace vesk::analysis
