// The undefined-local check against a plain recursive statement of its rules, on the grammar's
// corpus, on a sample with every kind of scope, and on many edited variants of it. The fast check
// shares its walk with the collection walk of parsing; any difference in what it reports, or in
// the order of its reports, shows up here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/reserved_words.hpp"
#include "analysis/features/undefined_locals.hpp"
#include "testing/corpus.hpp"

namespace vesk::analysis {
namespace {

using Names = std::set<std::string, std::less<>>;

bool is_scope_root(NodeKind kind) {
    return kind == NodeKind::MethodDeclaration || kind == NodeKind::FunctionExpression ||
           kind == NodeKind::FunctionDeclaration;
}

// The rules, one recursive function each, with plain name sets copied at every scope.
class ReferenceCheck {
public:
    explicit ReferenceCheck(const Document& document) : document_(document) {}

    // Names a function or lambda declares: its own name (for a function declaration), parameters
    // and every binding below it, not looking into nested declarations, functions or lambdas.
    void declared(TSNode node, bool is_root, Names& names) const {
        const NodeKind kind = node_kind(node);
        if (!is_root) {
            switch (kind) {
                case NodeKind::ClassDeclaration:
                case NodeKind::TraitDeclaration:
                case NodeKind::MethodDeclaration:
                case NodeKind::MethodPredeclaration:
                case NodeKind::FunctionDeclaration:
                case NodeKind::FunctionPredeclaration: add_name(node, names); return;
                case NodeKind::LambdaExpression:
                case NodeKind::FunctionExpression: return;
                default: break;
            }
        }
        switch (kind) {
            case NodeKind::Parameter:
            case NodeKind::CatchClause:
            case NodeKind::ForStatement:
            case NodeKind::LetExpression:
            case NodeKind::LambdaParameter:
            case NodeKind::FunctionDeclaration:
            case NodeKind::VariableDeclaration:
            case NodeKind::FunctionPredeclaration:
            case NodeKind::DestructuringEntry: add_name(node, names); break;
            default: break;
        }
        if (node_holds_no_declarations(node)) {
            return;
        }
        for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
            declared(ts_node_child(node, i), false, names);
        }
    }

    Names fields_of(TSNode class_declaration) const {
        Names names;
        const TSNode body = field_child(class_declaration, fields().body);
        if (ts_node_is_null(body)) {
            return names;
        }
        for (std::uint32_t i = 0; i < ts_node_child_count(body); ++i) {
            const TSNode child = ts_node_child(body, i);
            if (node_kind(child) == NodeKind::FieldDeclaration) {
                add_name(child, names);
            }
        }
        return names;
    }

    // Reports the first value use of each name that `names` lacks, outside nested functions;
    // a lambda's own names are visible inside it.
    void report(TSNode node, Names names, Names& reported, std::vector<Diagnostic>& out) const {
        const NodeKind kind = node_kind(node);
        if (kind == NodeKind::Identifier || kind == NodeKind::TypeIdentifier ||
            kind == NodeKind::PrivateTypeIdentifier) {
            const std::string name(document_.node_text(node));
            if (identifier_is_value_usage(document_, node) && !names.contains(name) && reported.insert(name).second) {
                out.push_back(Diagnostic{"Undefined local `" + name + "`", semantic_source, "undefined-local",
                                         document_.node_range(node), DiagnosticSeverity::Error});
            }
        }
        if (is_scope_root(kind) || node_holds_no_declarations(node)) {
            return;
        }
        if (kind == NodeKind::LambdaExpression) {
            declared(node, true, names);
        }
        for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
            report(ts_node_child(node, i), names, reported, out);
        }
    }

    // Checks every function below `node`, each before the functions nested in it.
    void check(TSNode node, const Names& known, Names enclosing, Names class_fields,
               std::vector<Diagnostic>& out) const {
        const NodeKind kind = node_kind(node);
        if (is_scope_root(kind)) {
            Names own;
            declared(node, true, own);
            const TSNode body = field_child(node, fields().body);
            if (!ts_node_is_null(body)) {
                Names names = known;
                names.insert(enclosing.begin(), enclosing.end());
                names.insert(class_fields.begin(), class_fields.end());
                names.insert(own.begin(), own.end());
                Names reported;
                report(body, names, reported, out);
            }
            enclosing.insert(own.begin(), own.end());
        } else if (kind == NodeKind::LambdaExpression) {
            declared(node, true, enclosing);
        } else if (kind == NodeKind::ClassDeclaration) {
            class_fields = fields_of(node);
        }
        if (node_holds_no_declarations(node)) {
            return;
        }
        for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
            check(ts_node_child(node, i), known, enclosing, class_fields, out);
        }
    }

    // From any node: the enclosing functions, lambdas and innermost class contribute too.
    std::vector<Diagnostic> check_from(TSNode node, const Names& known) const {
        std::vector<TSNode> outer;
        for (TSNode parent = ts_node_parent(node); !ts_node_is_null(parent); parent = ts_node_parent(parent)) {
            outer.push_back(parent);
        }
        Names enclosing;
        Names class_fields;
        for (auto it = outer.rbegin(); it != outer.rend(); ++it) {
            const NodeKind kind = node_kind(*it);
            if (is_scope_root(kind) || kind == NodeKind::LambdaExpression) {
                declared(*it, true, enclosing);
            } else if (kind == NodeKind::ClassDeclaration) {
                class_fields = fields_of(*it);
            }
        }
        std::vector<Diagnostic> out;
        check(node, known, enclosing, class_fields, out);
        return out;
    }

private:
    void add_name(TSNode declaring, Names& names) const {
        if (const auto name = document_.readable_text(field_child(declaring, fields().name))) {
            names.emplace(*name);
        }
    }

    const Document& document_;
};

Names as_names(const NameSet& set) { return Names(set.begin(), set.end()); }

// Every node of the tree in pre-order.
std::vector<TSNode> all_nodes(TSNode root) {
    std::vector<TSNode> nodes;
    std::vector<TSNode> stack = {root};
    while (!stack.empty()) {
        const TSNode node = stack.back();
        stack.pop_back();
        nodes.push_back(node);
        for (std::uint32_t i = ts_node_child_count(node); i > 0; --i) {
            stack.push_back(ts_node_child(node, i - 1));
        }
    }
    return nodes;
}

// Compares the check with the reference on the whole document and from every scope-like node.
// Returns how many reports the whole document produced.
std::size_t expect_same_reports(const std::string& text) {
    const Document document = Document::parse("file:///reference.vkm", text);
    const ReferenceCheck reference(document);
    const NameSet known = known_names(document);
    const TSNode root = document.tree.root_node();

    const std::vector<Diagnostic> expected = reference.check_from(root, as_names(known));
    std::vector<Diagnostic> actual;
    collect_undefined_local_diagnostics_in_node(document, root, known, actual);
    EXPECT_EQ(actual, expected) << text;

    const bool checked = !document.has_syntax_errors() && !document.has_wildcard_import();
    const std::vector<Diagnostic> whole = undefined_local_diagnostics(document);
    EXPECT_EQ(whole, checked ? expected : std::vector<Diagnostic>{}) << text;

    for (const TSNode node : all_nodes(root)) {
        const NodeKind kind = node_kind(node);
        if (is_scope_root(kind) || kind == NodeKind::LambdaExpression || kind == NodeKind::ClassDeclaration ||
            kind == NodeKind::Block) {
            std::vector<Diagnostic> inner;
            collect_undefined_local_diagnostics_in_node(document, node, known, inner);
            EXPECT_EQ(inner, reference.check_from(node, as_names(known)))
                << "from the " << ts_node_type(node) << " at byte " << ts_node_start_byte(node) << " of\n"
                << text;
        }
    }
    return whole.size();
}

// Every scope, binding and name kind the check distinguishes, nested in each other.
const std::string sample =
    "from std/io import say_line, read as slurp;\n"
    "from app/util try import helper;\n"
    "let limit := 3;\n"
    "class Shape;\n"
    "function later;\n"
    "class Counter extends Base with Named {\n"
    "    let Number count with get, set := 0;\n"
    "    let items := [];\n"
    "    method step(by := 1, ...rest) -> Number {\n"
    "        let {first, second: other} := rest;\n"
    "        for (let i in [1, 2]) { count += by * i + missing_a; }\n"
    "        try { risky(); } catch (Exception e) { warn e, missing_b; }\n"
    "        let g := fn x -> (x + count + first{key} + {k: other}.k + missing_c);\n"
    "        let h := fn (a, b) -> { let s := a + b + late; return function () { return s + x + missing_d; }; };\n"
    "        class Inner { let z := missing_e + by; method m() { return z + count + by + missing_f; } }\n"
    "        function local_fn(q) { return q + other + missing_a + late; }\n"
    "        let late := local_fn(items) + Inner + Shape + later + limit + slurp(say_line);\n"
    "        return missing_a + missing_a + o.missing_g + d{missing_h} + new Missing_i();\n"
    "    }\n"
    "    method other_step() { return count + missing_a + self.step(1); }\n"
    "}\n"
    "trait Named { method name() { return title + missing_j; } }\nlet title := 1;\n"
    "function risky;\n"
    "async function main(args, cb := fn y -> y + missing_k, fallback := function () { return args + missing_l; }) {\n"
    "    switch (args : eq) { case 1: say \"x\"; default: say `t ${args} ${missing_m}`; }\n"
    "    let c := new Counter();\n"
    "    let v := let w := 2 in w + missing_n;\n"
    "    let f := function (p) { return fn r -> function () { return p + r + c + missing_o; }; };\n"
    "    return await spawn c.step(2) + to_string(missing_p) + Array + __file__;\n"
    "}\n"
    "let top := function () { return limit + missing_q; };\n"
    "say nowhere;\n";

// Words the edits below put in place of other identifiers: declared names, builtins, keywords
// and names that exist nowhere.
const std::vector<std::string> replacement_words = {
    "count", "items", "first", "other", "late", "args", "x", "s", "p", "r", "q", "limit", "Shape", "self",
    "say_line", "read", "slurp", "nowhere", "zz", "Array", "title", "z", "by", "rest", "e", "if", "print",
};

// The sample is ASCII: its words are letters, digits and '_'.
bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::vector<std::pair<std::size_t, std::size_t>> word_spans(const std::string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t i = 0; i < text.size();) {
        if (is_word_byte(text[i]) && (text[i] < '0' || text[i] > '9')) {
            std::size_t end = i;
            while (end < text.size() && is_word_byte(text[end])) {
                ++end;
            }
            spans.emplace_back(i, end - i);
            i = end;
        } else {
            ++i;
        }
    }
    return spans;
}

TEST(UndefinedLocalsReference, SampleWithEveryKindOfScope) {
    const Document document = Document::parse("file:///reference.vkm", sample);
    char* tree = ts_node_string(document.tree.root_node());
    const std::string printed = tree;
    std::free(tree);
    ASSERT_FALSE(document.has_syntax_errors()) << printed;
    EXPECT_GT(expect_same_reports(sample), 10U);
}

TEST(UndefinedLocalsReference, RenamedIdentifiersAndDroppedLines) {
    std::mt19937 random(4242);
    std::size_t reports = 0;
    for (int round = 0; round < 60; ++round) {
        std::string text = sample;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int edit = 0; edit < edits; ++edit) {
            if (random() % 5 == 0) {
                // Drop one line: bindings disappear, or the text stops parsing.
                std::vector<std::size_t> starts = {0};
                for (std::size_t i = 0; i + 1 < text.size(); ++i) {
                    if (text[i] == '\n') starts.push_back(i + 1);
                }
                const std::size_t line = random() % starts.size();
                const std::size_t end = text.find('\n', starts[line]);
                text.erase(starts[line], end == std::string::npos ? std::string::npos : end - starts[line] + 1);
            } else {
                const auto spans = word_spans(text);
                const auto [at, length] = spans[random() % spans.size()];
                text.replace(at, length, replacement_words[random() % replacement_words.size()]);
            }
        }
        reports += expect_same_reports(text);
    }
    EXPECT_GT(reports, 0U);
}

TEST(UndefinedLocalsReference, GrammarCorpusWrappedInFunctions) {
    // Every corpus case on its own, and again as the body of a function so that its names are checked.
    std::size_t cases = 0;
    for (const std::string& source : test::grammar_corpus_sources(VESK_GRAMMAR_CORPUS)) {
        expect_same_reports(source);
        expect_same_reports("function wrapper(a, b) {\n" + source + "\n}\n");
        expect_same_reports("class Wrapper { let field := 1; method wrapped(a) {\n" + source + "\n} }\n");
        ++cases;
    }
    EXPECT_GT(cases, 50U);
}

TEST(UndefinedLocalsReference, SurvivesMovingTheDocument) {
    // Short texts live inside the string object itself; reports must not depend on where it is.
    Document document = Document::parse("file:///m.vkm", "function f() { return q; }");
    const std::vector<Diagnostic> before = undefined_local_diagnostics(Document(document));
    Document moved = std::move(document);
    EXPECT_EQ(undefined_local_diagnostics(moved), before);
    ASSERT_EQ(before.size(), 1U);
    EXPECT_EQ(before[0].message, "Undefined local `q`");
}

}  // namespace
}  // namespace vesk::analysis
