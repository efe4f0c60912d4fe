// Duplicate declarations, reported by every parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/features/duplicate_declarations.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

struct DuplicateCase {
    std::string title;
    // The annotated ranges, taken in order, are paired by index with messages.
    std::string source;                 // one [[...]] per expected diagnostic, in order
    std::vector<std::string> messages;  // the expected messages, in order
};

// Gtest prints a failing parameter through this function, so a failure shows the case's title
// instead of raw bytes.
void PrintTo(const DuplicateCase& c, std::ostream* out) { *out << c.title; }

class DuplicateDeclarations : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateDeclarations, AreReportedAtTheLaterName) {
    const DuplicateCase& c = GetParam();
    const auto fixture = parse_annotated(c.source);
    const auto document = Document::parse("file:///dup.vkm", fixture.text);
    // Text with syntax errors would add other diagnostics, so the comparison below would no longer
    // test only duplicates.
    ASSERT_FALSE(document.has_syntax_errors()) << fixture.text;
    ASSERT_EQ(fixture.ranges.size(), c.messages.size());
    std::vector<Diagnostic> expected;
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        // Every duplicate is an error from the semantic source with code duplicate-declaration,
        // placed at the later name's range.
        expected.push_back(Diagnostic{c.messages[i], semantic_source, "duplicate-declaration", fixture.ranges[i],
                                      DiagnosticSeverity::Error});
    }
    // The parse already holds exactly these diagnostics, and calling the check directly gives the
    // same list, so parsing runs it and reports nothing else here.
    EXPECT_EQ(document.diagnostics, expected);
    EXPECT_EQ(duplicate_declaration_diagnostics(document), expected);
}

// Several kinds are paired here. A predeclaration followed by a definition is allowed, but two
// predeclarations are not. Classes and functions use separate namespaces, while let and const
// share one. Three definitions report twice, once at each later name. Sibling blocks are separate
// scopes, and parameters never collide with body variables. Lambda parameters are checked like a
// function's.
const DuplicateCase duplicate_cases[] = {
    {"two_function_definitions", "function f() { }\nfunction [[f]]() { }\n", {"Duplicate top-level function `f`"}},
    {"predeclaration_then_definition", "function f;\nfunction f() { }\n", {}},
    {"two_predeclarations", "function f;\nfunction [[f]];\nfunction f() { }\n", {"Duplicate top-level function `f`"}},
    {"class_and_function_share_a_name", "class Point { }\nfunction Point() { }\n", {}},
    {"classes_traits_and_variables",
     "class A;\nclass [[A]] { }\ntrait T { }\ntrait [[T]] { }\nlet v := 1;\nconst [[v]] := 2;\n",
     {"Duplicate top-level class `A`", "Duplicate top-level trait `T`", "Duplicate top-level variable `v`"}},
    {"three_definitions_report_twice", "function g() { }\nfunction [[g]]() { }\nfunction [[g]]() { }\n",
     {"Duplicate top-level function `g`", "Duplicate top-level function `g`"}},
    {"nested_declarations_are_not_top_level", "function f() { function f() { } }\n", {}},
    {"same_variable_twice_in_a_block", "function f() {\n    let x := 1;\n    let [[x]] := 2;\n}\n",
     {"Duplicate variable `x` in this scope"}},
    {"same_name_in_sibling_blocks",
     "function f(a) {\n    if (a) { let x := 1; } else { let x := 2; }\n}\n", {}},
    {"parameter_and_variable_never_collide", "function f(x) { let x := 1; }\n", {}},
    {"two_parameters", "function f(x, [[x]]) { }\nlet g := fn (y, [[y]]) -> y;\n",
     {"Duplicate parameter `x` in this scope", "Duplicate parameter `y` in this scope"}},
    {"loop_variables_of_two_loops", "function f(xs) {\n    for (let i in xs) { }\n    for (let i in xs) { }\n}\n", {}},
    {"top_level_and_in_scope_together",
     "function h() { }\nfunction [[h]]() { let n := 1; let [[n]] := 2; }\n",
     {"Duplicate top-level function `h`", "Duplicate variable `n` in this scope"}},
};

// Each case's title names its instantiation, so titles must consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Duplicates, DuplicateDeclarations, ::testing::ValuesIn(duplicate_cases),
                         [](const auto& test) { return test.param.title; });

}  // namespace
}  // namespace vesk::analysis
