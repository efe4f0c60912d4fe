// Links from the import statements of a document to the module files they name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

struct Analyzer;

struct DocumentLink {
    std::string target;   // the file URI of the module
    std::string tooltip;  // "Open module `{module}`" with the module path as written
    Range range;          // the module path in the import statement
    bool operator==(const DocumentLink&) const = default;
};

// One link per import, in source order, whose module resolves to a file with a file URI;
// nothing for an unknown document.
std::vector<DocumentLink> document_links(const Analyzer& analyzer, std::string_view uri);

}  // namespace vesk::analysis
