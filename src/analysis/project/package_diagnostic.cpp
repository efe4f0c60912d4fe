/*
 * Builds a PackageDiagnostic from a document's Diagnostic and the URI of its file, copying
 * `source` and `code` into owned strings.
 */
#include "analysis/project/package_diagnostic.hpp"

#include <utility>

namespace vesk::analysis {

PackageDiagnostic package_diagnostic(std::string uri, const Diagnostic& diagnostic) {
    return PackageDiagnostic{
        .uri = std::move(uri),
        .source = std::string(diagnostic.source),
        .code = std::string(diagnostic.code),
        .message = diagnostic.message,
        .range = diagnostic.range,
        .severity = diagnostic.severity,
    };
}

}  // namespace vesk::analysis
