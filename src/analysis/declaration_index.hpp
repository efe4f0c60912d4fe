// Which stored documents declare a name, kept up to date as documents enter and leave the
// analyzer's store, so that name lookups across the workspace need not scan every symbol list.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "analysis/syntax/document.hpp"

namespace vesk::analysis {

// A stored document: open ones order before indexed ones, each group by URI text, which is the
// order of `Analyzer::all_documents`.
struct StoredDocumentKey {
    bool indexed = false;
    support::SharedText uri;
    auto operator<=>(const StoredDocumentKey&) const = default;
};

using DeclaringDocuments = std::set<StoredDocumentKey>;

class DeclarationIndex {
public:
    void add(const StoredDocumentKey& key, const Document& document);
    void remove(const StoredDocumentKey& key, const Document& document);
    // Whether two versions of a document give the same entries: the same names declared, in the
    // same order, each a type or not alike (a keystroke nearly always leaves them so).
    static bool same_entries(const Document& earlier, const Document& now);

    // The documents with a symbol of that name; null when none.
    const DeclaringDocuments* declaring(std::string_view name) const { return find(declarations_, name); }
    // The documents with a class or trait of that name; null when none.
    const DeclaringDocuments* declaring_type(std::string_view name) const { return find(types_, name); }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Names = std::unordered_map<std::string, DeclaringDocuments, NameHash, std::equal_to<>>;

    static const DeclaringDocuments* find(const Names& names, std::string_view name);

    Names declarations_;
    Names types_;
};

}  // namespace vesk::analysis
