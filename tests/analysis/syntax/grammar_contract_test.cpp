// The node kinds and fields the analysis dispatches on must exist in the grammar: a renamed kind
// would otherwise silently drop symbols or diagnostics. The kinds are the analysis's own table
// (every `NodeKind` must be the kind of some symbol) and the fields its own struct (every member
// of `FieldIds`), so that a kind or field added there is checked without a copy here.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <type_traits>

#include "analysis/syntax/syntax_tree.hpp"

namespace vesk::analysis {
namespace {

TEST(GrammarContract, EveryNodeKindTheAnalysisNamesIsTheKindOfASymbol) {
    const TSLanguage* language = vesk_language();
    std::set<NodeKind> found;
    for (std::uint32_t symbol = 0; symbol < ts_language_symbol_count(language); ++symbol) {
        found.insert(node_kind_of_symbol(static_cast<TSSymbol>(symbol)));
    }
    EXPECT_EQ(node_kind_of_symbol(static_cast<TSSymbol>(-1)), NodeKind::Error);
    for (auto kind = static_cast<std::uint8_t>(NodeKind::SourceFile); kind < static_cast<std::uint8_t>(NodeKind::Count_);
         ++kind) {
        EXPECT_TRUE(found.contains(static_cast<NodeKind>(kind))) << "NodeKind number " << int(kind) << " matches no symbol";
    }
}

TEST(GrammarContract, EveryFieldTheAnalysisReadsExistsOnce) {
    // FieldIds is a plain list of ids: read it as one, whatever members it grows.
    static_assert(std::is_trivially_copyable_v<FieldIds> && sizeof(FieldIds) % sizeof(TSFieldId) == 0);
    constexpr std::size_t count = sizeof(FieldIds) / sizeof(TSFieldId);
    std::array<TSFieldId, count> ids{};
    std::memcpy(ids.data(), &fields(), sizeof(FieldIds));
    const TSLanguage* language = vesk_language();
    std::set<TSFieldId> distinct;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_NE(ids[i], 0) << "member " << i << " of FieldIds is missing from the grammar";
        EXPECT_LE(ids[i], ts_language_field_count(language)) << "member " << i;
        distinct.insert(ids[i]);
    }
    EXPECT_EQ(distinct.size(), count) << "two members of FieldIds name the same field";
}

}  // namespace
}  // namespace vesk::analysis
