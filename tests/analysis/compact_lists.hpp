// The store keeps every indexed document for as long as the workspace is open, so the lists of
// one hold no room beyond their elements (Document::keep_closed).
#pragma once

#include <gtest/gtest.h>

#include "analysis/syntax/document.hpp"

namespace vesk::test {

inline void expect_compact_lists(const analysis::Document& document) {
    SCOPED_TRACE(document.uri.str());
    EXPECT_FALSE(document.tree);
    EXPECT_EQ(document.line_offsets.capacity(), document.line_offsets.size());
    EXPECT_EQ(document.diagnostics.capacity(), document.diagnostics.size());
    EXPECT_EQ(document.symbols.capacity(), document.symbols.size());
    EXPECT_EQ(document.imports.capacity(), document.imports.size());
    for (const analysis::Import& record : document.imports) EXPECT_EQ(record.names.capacity(), record.names.size());
    EXPECT_EQ(document.top_level_declarations.capacity(), document.top_level_declarations.size());
    EXPECT_EQ(document.signatures.capacity(), document.signatures.size());
    for (const analysis::CallableSignature& signature : document.signatures) {
        EXPECT_EQ(signature.parameters.capacity(), signature.parameters.size()) << signature.label;
    }
    EXPECT_EQ(document.call_sites.capacity(), document.call_sites.size());
    EXPECT_EQ(document.type_relations.capacity(), document.type_relations.size());
}

}  // namespace vesk::test
