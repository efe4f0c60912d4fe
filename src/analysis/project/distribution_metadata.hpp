// Validation of the distribution metadata file "vesk-distribution.json" against the VDF-1 rules,
// and extraction of the dependency names it declares.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

inline constexpr std::string_view distribution_metadata_file_name = "vesk-distribution.json";

struct DistributionMetadata {
    std::set<std::string> dependencies;   // empty unless every dependency entry is valid
    std::vector<Diagnostic> diagnostics;  // in the order the checks run
};

DistributionMetadata distribution_metadata_from_text(std::string_view text);

// The same check, for an open metadata document: only its diagnostics.
std::vector<Diagnostic> distribution_metadata_diagnostics(std::string_view text);

// VDF-1 patterns. They are ASCII-only: any other byte fails.
bool is_vdf_distribution_name(std::string_view name);
bool is_vdf_version(std::string_view version);
bool is_vdf_module_name(std::string_view name);

}  // namespace vesk::analysis
