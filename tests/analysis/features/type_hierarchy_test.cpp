// The type hierarchy on annotated fixtures: `^` is the cursor, `[[...]]` the names of the expected
// items.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "temp_tree.hpp"
#include "testing/annotated.hpp"

namespace vesk::analysis {
namespace {

using testing::parse_annotated;

class TypeHierarchy : public ::testing::Test {
protected:
    test::TempTree tree;
    // No module files are ever written to `no-modules`, so these tests see only the documents they
    // upsert.
    Analyzer analyzer = Analyzer::with_module_roots({}, {tree.root() / "no-modules"});

    // Opens the fixture and returns its markers.
    testing::Annotated open(const std::string& uri, std::string_view source) {
        auto fixture = parse_annotated(source);
        analyzer.upsert_document(uri, fixture.text);
        return fixture;
    }
    TypeHierarchyItem item_at(const std::string& uri, Position at) {
        const auto items = analyzer.prepare_type_hierarchy(uri, at.line, at.character);
        // Records a failure unless exactly one item is found. If none is found, it returns a
        // default item so the test can go on.
        EXPECT_EQ(items.size(), 1U);
        return items.empty() ? TypeHierarchyItem{} : items.front();
    }
};

// Turns each item into its URI and name range, so it can be compared with the marker ranges of a
// fixture.
std::vector<Location> locations_of(const std::vector<TypeHierarchyItem>& items) {
    std::vector<Location> locations;
    for (const auto& item : items) locations.push_back({item.uri, item.selection_range});
    return locations;
}

TEST_F(TypeHierarchy, PrepareTakesClassesAndTraitsByTheirNameOnly) {
    const auto fixture = open("file:///w/a.vkm",
                              "class $class[[Sh^ape]] { method $method^area() { $body^return 1; } }\n"
                              "trait $trait[[Drawable]] { }\n$end^");
    const auto shape = analyzer.prepare_type_hierarchy("file:///w/a.vkm", fixture.point().line, fixture.point().character);
    ASSERT_EQ(shape.size(), 1U);
    EXPECT_EQ(shape[0].name, "Shape");
    EXPECT_EQ(shape[0].kind, SymbolKind::Class);
    EXPECT_EQ(shape[0].detail, "class");
    EXPECT_EQ(shape[0].selection_range, fixture.range("class"));
    // `range` covers the whole declaration from `class` at column 0, while `selection_range`
    // covers only the name.
    EXPECT_EQ(shape[0].range.start, (Position{0, 0}));
    // Both ends of the name count.
    for (const Position at : {fixture.range("trait").start, fixture.range("trait").end}) {
        const auto trait = analyzer.prepare_type_hierarchy("file:///w/a.vkm", at.line, at.character);
        ASSERT_EQ(trait.size(), 1U);
        EXPECT_EQ(trait[0].kind, SymbolKind::Trait);
    }
    // A method name, a position inside a method body, and the empty last line each give no item.
    for (const char* name : {"method", "body", "end"}) {
        const Position at = fixture.point(name);
        EXPECT_TRUE(analyzer.prepare_type_hierarchy("file:///w/a.vkm", at.line, at.character).empty()) << name;
    }
    // An unknown document gives no item.
    EXPECT_TRUE(analyzer.prepare_type_hierarchy("file:///w/unknown.vkm", 0, 7).empty());
}

TEST_F(TypeHierarchy, SupertypesInKeyOrderUnknownNamesDropped) {
    open("file:///w/c.vkm", "class [[Base]] { }\n");
    open("file:///w/b.vkm", "trait [[T2]] { }\ntrait [[T1]] { }\n");
    // `Missing` has no declaration and is dropped. The second `T2` adds nothing, so four names
    // give three items.
    const auto fixture = open("file:///w/a.vkm", "class Sh^ape extends   Base   but T2, Missing, T1, T2 { }\n");
    const auto supertypes = analyzer.supertypes(item_at("file:///w/a.vkm", fixture.point()));
    // URI, then name: b's T1 before b's T2 although T2 comes first in both text and source order.
    const auto b = parse_annotated("trait [[T2]] { }\ntrait [[T1]] { }\n");
    const auto c = parse_annotated("class [[Base]] { }\n");
    EXPECT_EQ(locations_of(supertypes), (std::vector<Location>{{"file:///w/b.vkm", b.ranges[1]},
                                                               {"file:///w/b.vkm", b.ranges[0]},
                                                               {"file:///w/c.vkm", c.range()}}));
    // An item of an unknown document has none.
    TypeHierarchyItem unknown = item_at("file:///w/a.vkm", fixture.point());
    // Only the URI changes, to one that was never opened.
    unknown.uri = "file:///w/gone.vkm";
    EXPECT_TRUE(analyzer.supertypes(unknown).empty());
}

TEST_F(TypeHierarchy, SubtypesGroupedInKeyOrderAcrossDocuments) {
    const auto base = open("file:///w/base.vkm", "class Ba^se { }\n");
    // `Other` extends something else, so it is not a subtype of `Base`.
    open("file:///w/z.vkm", "class [[Zed]] extends Base { }\nclass Other extends Elsewhere { }\n");
    open("file:///w/a.vkm", "class [[Beta]] extends Base with Base { }\ntrait [[Alpha]] with Base { }\n");
    const auto subtypes = analyzer.subtypes(item_at("file:///w/base.vkm", base.point()));
    const auto a = parse_annotated("class [[Beta]] extends Base with Base { }\ntrait [[Alpha]] with Base { }\n");
    // Only the first line of `z.vkm` is needed here, to get the range of `Zed`.
    const auto z = parse_annotated("class [[Zed]] extends Base { }\n");
    // Beta's two relations collapse into one item; a's Alpha sorts before a's Beta.
    EXPECT_EQ(locations_of(subtypes), (std::vector<Location>{{"file:///w/a.vkm", a.ranges[1]},
                                                             {"file:///w/a.vkm", a.ranges[0]},
                                                             {"file:///w/z.vkm", z.range()}}));
}

TEST_F(TypeHierarchy, NamesResolveToTheFirstDeclarationOpenDocumentsFirst) {
    // Indexed module files, one shadowed by an open copy and one declaring a second `Base`.
    test::TempTree workspace;
    workspace.write("modules/a_base.vkm", "class Base { }\n");
    workspace.write("modules/b_sub.vkm", "class Sub extends Base { }\n");
    Analyzer indexed = Analyzer::with_module_roots({workspace.root()}, {workspace.root() / "modules"});
    const std::string base_uri = "file://" + (workspace.root() / "modules/a_base.vkm").string();
    const std::string sub_uri = "file://" + (workspace.root() / "modules/b_sub.vkm").string();

    // Position 0:7 is the start of `Sub` after `class `. `at(0)` throws when nothing is found,
    // which fails the test.
    TypeHierarchyItem sub = indexed.prepare_type_hierarchy(sub_uri, 0, 7).at(0);
    ASSERT_EQ(indexed.supertypes(sub).size(), 1U);
    EXPECT_EQ(indexed.supertypes(sub)[0].uri, base_uri);

    // An open document declaring `Base` comes first, whatever its URI.
    indexed.upsert_document("file:///zz/open.vkm", "\nclass Base { }\n");
    ASSERT_EQ(indexed.supertypes(sub).size(), 1U);
    EXPECT_EQ(indexed.supertypes(sub)[0].uri, "file:///zz/open.vkm");

    // Opening the module file itself shadows its indexed copy: the edited text counts.
    indexed.upsert_document(sub_uri, "class Sub extends Other { }\nclass Other { }\n");
    sub = indexed.prepare_type_hierarchy(sub_uri, 0, 7).at(0);
    ASSERT_EQ(indexed.supertypes(sub).size(), 1U);
    EXPECT_EQ(indexed.supertypes(sub)[0].name, "Other");
    const TypeHierarchyItem open_base = indexed.prepare_type_hierarchy("file:///zz/open.vkm", 1, 7).at(0);
    // The open `Base` has no subtypes: the open copy of `Sub` extends `Other`, and the indexed
    // copy is hidden.
    EXPECT_TRUE(indexed.subtypes(open_base).empty());

    // Closing both brings the indexed files back.
    indexed.remove_document("file:///zz/open.vkm");
    indexed.remove_document(sub_uri);
    sub = indexed.prepare_type_hierarchy(sub_uri, 0, 7).at(0);
    ASSERT_EQ(indexed.supertypes(sub).size(), 1U);
    EXPECT_EQ(indexed.supertypes(sub)[0].uri, base_uri);
    const TypeHierarchyItem base = indexed.prepare_type_hierarchy(base_uri, 0, 7).at(0);
    // With both documents closed, the indexed `Sub` is once more the only subtype of the indexed
    // `Base`.
    EXPECT_EQ(locations_of(indexed.subtypes(base)), (std::vector<Location>{{sub_uri, sub.selection_range}}));
}

// Each version of an open document replaces what its names declare, also when the names stay and
// only what they are changes.
TEST_F(TypeHierarchy, EachVersionDeclaresItsOwnNames) {
    // Here `Base` is a variable, so `Sub` has no class to extend.
    open("file:///w/base.vkm", "let Base := 1;\n");
    open("file:///w/sub.vkm", "class Sub extends Base { }\n");
    // `{0, 7}` is the start of `Sub`.
    const TypeHierarchyItem sub = item_at("file:///w/sub.vkm", {0, 7});
    EXPECT_TRUE(analyzer.supertypes(sub).empty()) << "not a class";
    open("file:///w/base.vkm", "class Base { }\n");
    ASSERT_EQ(analyzer.supertypes(sub).size(), 1U) << "a class now";
    open("file:///w/base.vkm", "let Base := 1;\n");
    EXPECT_TRUE(analyzer.supertypes(sub).empty()) << "no longer a class";
    open("file:///w/base.vkm", "class Base { }\n");
    ASSERT_EQ(analyzer.supertypes(sub).size(), 1U) << "a class again";
    open("file:///w/base.vkm", "\n\nclass Base { }\n");
    ASSERT_EQ(analyzer.supertypes(sub).size(), 1U);
    EXPECT_EQ(analyzer.supertypes(sub)[0].selection_range.start.line, 2U) << "from the newest version";
    open("file:///w/base.vkm", "class Other { }\n");
    // Once `Base` is gone from the text, `Sub` has no supertype.
    EXPECT_TRUE(analyzer.supertypes(sub).empty());
}

TEST_F(TypeHierarchy, EditsReplaceTheRelationsAndDeclarations) {
    open("file:///w/a.vkm", "class Base { }\nclass Sub extends Base { }\n");
    const TypeHierarchyItem base = item_at("file:///w/a.vkm", {0, 7});
    EXPECT_EQ(analyzer.subtypes(base).size(), 1U);
    open("file:///w/a.vkm", "class Base { }\nclass Sub { }\n");
    EXPECT_TRUE(analyzer.subtypes(base).empty());
    open("file:///w/a.vkm", "class Base { }\nclass Sub extends Base { }\n");
    analyzer.upsert_document("file:///w/b.vkm", "class Sub2 extends Base { }\n");
    // `base` is an item from the removed document. It is still used below as the query.
    analyzer.remove_document("file:///w/a.vkm");
    // Base is gone, Sub2's relation remains: subtypes match by name only.
    EXPECT_EQ(analyzer.subtypes(base).size(), 1U);
    const TypeHierarchyItem sub2 = item_at("file:///w/b.vkm", {0, 7});
    // No open document declares `Base` any more, so `Sub2` has no supertype item.
    EXPECT_TRUE(analyzer.supertypes(sub2).empty());
}

}  // namespace
}  // namespace vesk::analysis
