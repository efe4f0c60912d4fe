// The store keeps every indexed document for as long as the workspace is open, so the lists of
// one hold no room beyond their elements (Document::keep_closed).
#pragma once

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "analysis/syntax/document.hpp"
#include "testing/document_facts.hpp"

namespace vesk::test {

template <typename T>
inline constexpr bool is_list = false;
template <typename T, typename Allocator>
inline constexpr bool is_list<std::vector<T, Allocator>> = true;

inline void expect_compact_lists(const analysis::Document& document) {
    SCOPED_TRACE(document.uri.str());
    EXPECT_FALSE(document.tree);
    // Every collected list (the text is kept as read).
    for_each_document_fact([&](std::string_view name, auto member) {
        const auto& value = document.*member;
        if constexpr (is_list<std::remove_cvref_t<decltype(value)>>) {
            EXPECT_EQ(value.capacity(), value.size()) << name;
        }
    });
    // And the lists inside their elements.
    for (const analysis::Import& record : document.imports) EXPECT_EQ(record.names.capacity(), record.names.size());
    for (const analysis::CallableSignature& signature : document.signatures) {
        EXPECT_EQ(signature.parameters.capacity(), signature.parameters.size()) << signature.label;
    }
}

}  // namespace vesk::test
