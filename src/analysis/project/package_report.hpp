// Whole-workspace reports: the module dependency graph (every document and imported module, every
// import) and the package report of one distribution.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/project/package_diagnostic.hpp"
#include "analysis/types.hpp"

namespace vesk::analysis {

// A document or an imported module. `kind` is "module", "document" or "unresolved".
struct DependencyNode {
    std::string id;  // module name, or the document URI for a document without one
    std::string kind;
    std::optional<std::string> uri;  // absent for an unresolved import target
    bool operator==(const DependencyNode&) const = default;
};

// One import: from the importing document's node to the module name as written.
struct DependencyEdge {
    std::string from;
    std::string to;
    std::optional<std::string> target_uri;  // the canonical file URI of the resolved module
    Range range;                            // the module path in the import statement
    bool resolved = false;
    bool operator==(const DependencyEdge&) const = default;
};

struct DependencyGraph {
    std::vector<DependencyNode> nodes;  // ascending by id
    std::vector<DependencyEdge> edges;  // by from, to, then start position
    bool operator==(const DependencyGraph&) const = default;
};

struct PackageReport {
    std::vector<std::string> dependencies;  // of the chosen distribution, ascending
    std::vector<std::string> module_roots;  // search order
    std::vector<PackageDiagnostic> diagnostics;
    std::optional<std::string> root;  // of the chosen distribution
    bool operator==(const PackageReport&) const = default;
};

}  // namespace vesk::analysis
