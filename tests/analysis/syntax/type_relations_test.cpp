// Type relations, collected by the document walk: what each class or trait extends or composes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/type_relations.hpp"
#include "testing/corpus.hpp"

namespace vesk::analysis {
namespace {

std::vector<TypeRelation> relations_of(std::string text) {
    return Document::parse("file:///w/a.vkm", std::move(text)).type_relations;
}

TEST(TypeRelations, SuperclassThenComposedTraitsInOrder) {
    struct Case {
        std::string source;
        std::vector<TypeRelation> expected;
    };
    const Case cases[] = {
        {"class C extends B but T1, T2 { }\n", {{"C", "B"}, {"C", "T1"}, {"C", "T2"}}},
        {"class C extends   B    with T { }\n", {{"C", "B"}, {"C", "T"}}},
        {"trait T with U, V { }\n", {{"T", "U"}, {"T", "V"}}},
        {"class C extends A::B[C::D] { }\n", {{"C", "A::B[C::D]"}}},
        {"class Plain { }\ntrait Alone { }\n", {}},
        {"class Outer { }\nclass Inner extends Outer;\nclass Last but Mixin { }\n", {{"Inner", "Outer"}, {"Last", "Mixin"}}},
        // Declarations nested in bodies count, in the pre-order of the tree.
        {"class A extends B but T { method m() { class Inner extends A; } }\nfunction f() { trait Local with U { } }\n",
         {{"A", "B"}, {"A", "T"}, {"Inner", "A"}, {"Local", "U"}}},
        // Only the supertypes: members, calls and other types in the bodies are no relations.
        {"class C extends B { let Number n := 0; method m(Shape s) -> Number { return new D(); } }\n", {{"C", "B"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relations_of(c.source), c.expected) << c.source;
    }
}

// The corpus cases of the grammar, each on its own.
std::vector<std::string> corpus_sources() { return test::grammar_corpus_sources(VESK_GRAMMAR_CORPUS); }

TEST(TypeRelations, CollectionWalkFindsWhatAWholeTreeWalkFinds) {
    std::size_t with_relations = 0;
    std::size_t texts = 0;
    const auto check = [&](const std::string& text) {
        const Document document = Document::parse("file:///w/a.vkm", text);
        EXPECT_EQ(document.type_relations, walk_type_relations(document)) << text;
        if (!document.type_relations.empty()) ++with_relations;
        ++texts;
    };
    for (const std::string& source : corpus_sources()) {
        check(source);
        // Edited texts: cut short at every tenth byte, and with a line dropped.
        for (std::size_t cut = 0; cut < source.size(); cut += 10) check(source.substr(0, cut));
        if (const std::size_t line = source.find('\n'); line != std::string::npos) check(source.substr(line + 1));
    }
    const std::string nested = "class A extends B but T { method m() { class Inner extends A; } }\n"
                               "function f() { trait Local with T { } }\nclass Broken extends ( { }\n"
                               "class After extends Base with X, Y;\n";
    for (std::size_t cut = 0; cut <= nested.size(); ++cut) check(nested.substr(0, cut));
    EXPECT_GT(texts, 100U);
    EXPECT_GT(with_relations, 5U);
}

}  // namespace
}  // namespace vesk::analysis
