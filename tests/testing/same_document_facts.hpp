// The test form of `differing_document_facts`: each differing fact is a failure that shows both
// values.
#pragma once

#include <gtest/gtest.h>

#include "testing/document_facts.hpp"

namespace vesk::test {

inline void expect_same_document_facts(const analysis::Document& actual, const analysis::Document& expected) {
    for_each_document_fact([&](std::string_view name, auto member) {
        EXPECT_EQ(actual.*member, expected.*member) << name << " of " << expected.uri.str();
    });
}

}  // namespace vesk::test
