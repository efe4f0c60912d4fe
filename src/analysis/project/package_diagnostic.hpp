// A diagnostic together with the URI of the file it belongs to, as workspace reports list them.
#pragma once

#include <string>

#include "analysis/types.hpp"

namespace vesk::analysis {

struct PackageDiagnostic {
    std::string uri;
    std::string source;
    std::string code;
    std::string message;
    Range range;
    DiagnosticSeverity severity = DiagnosticSeverity::Error;
    bool operator==(const PackageDiagnostic&) const = default;
};

PackageDiagnostic package_diagnostic(std::string uri, const Diagnostic& diagnostic);

}  // namespace vesk::analysis
