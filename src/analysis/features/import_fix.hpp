// The quick fixes offered for import problems: remove or create an unresolved module, declare a
// missing dependency, or import an undefined name from the one module that declares it.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "analysis/feature_records.hpp"
#include "analysis/types.hpp"

namespace vesk::analysis {

struct ImportFix {
    std::string title;
    Diagnostic diagnostic;  // the diagnostic the fix answers
    // A text edit, or the path of a module file to create.
    std::variant<WorkspaceTextEdit, std::filesystem::path> action;
    bool operator==(const ImportFix&) const = default;
};

// Whether a fix for `target` (an import statement or a diagnostic) belongs to the editor's
// selection: an empty selection picks what contains it, edges included; a non-empty one picks
// what it overlaps, or an empty target that lies within it.
bool selection_picks(const Range& target, const Range& selection);

}  // namespace vesk::analysis
