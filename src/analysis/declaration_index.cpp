/*
 * Maps each declared name to the ordered set of stored-document keys that declare it, with a
 * second map for classes and traits only. remove walks the same document's symbols that add
 * walked, so it must get that document and a key equal to the one add built. same_entries lets a
 * caller skip the remove and add pair.
 */
#include "analysis/declaration_index.hpp"

#include <algorithm>

namespace vesk::analysis {

namespace {

bool is_type(SymbolKind kind) { return kind == SymbolKind::Class || kind == SymbolKind::Trait; }

}  // namespace

void DeclarationIndex::add(const StoredDocumentKey& key, const Document& document) {
    // Every entry shares the document's URI text.
    const StoredDocumentKey shared{key.indexed, document.uri};
    for (const Symbol& symbol : document.symbols) {
        // A name declared twice in one document still leaves one key, since the set ignores
        // repeats.
        declarations_[symbol.name].insert(shared);
        if (is_type(symbol.kind)) types_[symbol.name].insert(shared);
    }
}

void DeclarationIndex::remove(const StoredDocumentKey& key, const Document& document) {
    const auto drop = [&key](Names& names, const std::string& name) {
        const auto found = names.find(name);
        if (found == names.end()) return;
        found->second.erase(key);
        // An emptied set is erased, so declaring returns null instead of an empty set.
        if (found->second.empty()) names.erase(found);
    };
    for (const Symbol& symbol : document.symbols) {
        drop(declarations_, symbol.name);
        if (is_type(symbol.kind)) drop(types_, symbol.name);
    }
}

bool DeclarationIndex::same_entries(const Document& earlier, const Document& now) {
    // equal also compares lengths, so adding or dropping a symbol gives false. Changing a function
    // into a variable does not, because only whether a symbol is a type matters.
    return std::ranges::equal(earlier.symbols, now.symbols, [](const Symbol& a, const Symbol& b) {
        return a.name == b.name && is_type(a.kind) == is_type(b.kind);
    });
}

const DeclaringDocuments* DeclarationIndex::find(const Names& names, std::string_view name) {
    const auto found = names.find(name);
    // The pointer stays valid until remove erases that name's entry.
    return found == names.end() ? nullptr : &found->second;
}

}  // namespace vesk::analysis
