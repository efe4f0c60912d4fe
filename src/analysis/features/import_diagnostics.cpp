// Workspace checks of import statements: modules that cannot be found, and modules from outside
// the importing distribution that its metadata does not declare.
#include <algorithm>

#include "support/file_uri.hpp"
#include "analysis/syntax/imports.hpp"
#include "analysis/project/workspace.hpp"
#include "support/paths.hpp"

namespace vesk::analysis {

namespace {

// Modules every distribution may use without declaring them.
bool needs_no_dependency(std::string_view module) {
    return module == "perl" || module == "javascript" || module.starts_with("std/") || module.starts_with("test/");
}

}  // namespace

Diagnostic Workspace::unresolved_import_diagnostic(const Import& import) const {
    std::string searched;
    if (module_roots.empty()) {
        searched = "No module search paths are available.";
    } else {
        searched = "Searched module roots: ";
        for (std::size_t i = 0; i < module_roots.size(); ++i) {
            if (i > 0) searched += ", ";
            searched += support::path_text(module_roots[i]);
        }
        searched += ".";
    }
    return Diagnostic{.message = "Could not resolve module `" + import.module + "`. " + searched,
                      .source = "vesk-module",
                      .code = "unresolved-import",
                      .range = import.module_range,
                      .severity = DiagnosticSeverity::Error};
}

std::optional<Diagnostic> Workspace::missing_dependency_diagnostic(std::string_view document_uri,
                                                                   const Import& import) const {
    const auto document_path = support::uri_to_path(document_uri);
    if (!document_path) return std::nullopt;
    const Distribution* distribution = innermost_distribution(*document_path);
    if (distribution == nullptr) return std::nullopt;
    // Every step below only rules the warning out; the cheap ones come first, the file system last.
    if (needs_no_dependency(import.module)) return std::nullopt;
    if (std::ranges::any_of(distribution->dependencies,
                            [&](const std::string& dependency) { return dependency_covers(dependency, import.module); })) {
        return std::nullopt;
    }
    // An unresolved module is reported as such, not as a missing dependency; a module of the
    // distribution itself needs no entry.
    const auto resolved = resolve_module_path(import.module);
    if (!resolved || support::path_starts_with(*resolved, distribution->root / "modules") ||
        support::path_starts_with(*resolved, distribution->root / "inc")) {
        return std::nullopt;
    }
    return Diagnostic{.message = "Import `" + import.module + "` is not listed in vesk-distribution.json dependencies",
                      .source = "vesk-package",
                      .code = "missing-dependency",
                      .range = import.module_range,
                      .severity = DiagnosticSeverity::Warning};
}

}  // namespace vesk::analysis
