// One record per `from MODULE [try] import ...` statement of a document, and its collection.
#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

struct ImportedName {
    std::string local_name;  // the alias when present, else the exported name
    std::string name;        // the name as the imported module exports it
    Range range;             // the alias node when present, else the name node
    bool operator==(const ImportedName&) const = default;
};

struct Import {
    std::string module;  // the module path exactly as written
    std::vector<ImportedName> names;  // empty for `import *`
    Range module_range;
    Range range;       // the whole statement
    // From the start of the statement's first line to the start of the line after its last line
    // (on the last line of the text, to the end of the text).
    Range line_range;
    std::optional<Range> try_range;  // the `try` keyword of a try-import

    [[nodiscard]] bool is_wildcard() const { return names.empty(); }
    bool operator==(const Import&) const = default;
};

struct Document;

// Collects an `import_statement` node of the document being parsed: appends its `Import` record,
// then an `Import` symbol for the module and one for every imported name.
void collect_import(Document& document, TSNode node);

}  // namespace vesk::analysis
