// Duplicate declarations: the same top-level declaration twice, and the same variable or
// parameter twice in one scope. Part of every parse.
#pragma once

#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

struct Document;

// "Duplicate top-level {label} `{name}`" at every later declaration directly under the root with
// the label, name and predeclaration-ness of an earlier one.
std::vector<Diagnostic> top_level_duplicate_diagnostics(const Document& document);

// "Duplicate {variable|parameter} `{name}` in this scope" at every later symbol with the kind,
// name and scope of an earlier one.
std::vector<Diagnostic> scope_duplicate_diagnostics(const Document& document);

// Both, top-level ones first.
std::vector<Diagnostic> duplicate_declaration_diagnostics(const Document& document);

}  // namespace vesk::analysis
