// Everything a document collects from its text, listed once: what "the same document as a fresh
// parse" means for the incremental parse, the settling of provisional documents, the refresh
// after files change on disk and their fuzz targets. The tree is left out (the same facts can
// come from another tree), and so are the bookkeeping members that say how the document was made
// (`provisional`, `collected`, `local_scopes`).
#pragma once

#include <string_view>
#include <vector>

#include "analysis/syntax/document.hpp"

namespace vesk::test {

// Calls `visit(name, member)` with a pointer to each collected member of `Document`.
template <typename Visit>
void for_each_document_fact(Visit&& visit) {
    using analysis::Document;
    visit(std::string_view("uri"), &Document::uri);
    visit(std::string_view("text"), &Document::text);
    visit(std::string_view("line_offsets"), &Document::line_offsets);
    visit(std::string_view("diagnostics"), &Document::diagnostics);
    visit(std::string_view("symbols"), &Document::symbols);
    visit(std::string_view("imports"), &Document::imports);
    visit(std::string_view("syntax_errors"), &Document::syntax_errors);
    visit(std::string_view("top_level_declarations"), &Document::top_level_declarations);
    visit(std::string_view("signatures"), &Document::signatures);
    visit(std::string_view("call_sites"), &Document::call_sites);
    visit(std::string_view("type_relations"), &Document::type_relations);
}

// The names of the facts in which the two documents differ; empty when they are the same.
inline std::vector<std::string_view> differing_document_facts(const analysis::Document& a, const analysis::Document& b) {
    std::vector<std::string_view> differing;
    for_each_document_fact([&](std::string_view name, auto member) {
        if (!(a.*member == b.*member)) differing.push_back(name);
    });
    return differing;
}

}  // namespace vesk::test
