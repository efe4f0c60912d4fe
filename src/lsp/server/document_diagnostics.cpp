/*
 * Builds one document's full diagnostic list by appending to the analysis or metadata diagnostics
 * it is given: hint notes for missing toolchain programs, then, when asked for and the runtime is
 * present, the runtime parser's reports. DiagnosticGroups decides which groups are added, always
 * in that order. A failed parser run leaves the list as it stands and hands its error back through
 * the optional out-parameter.
 */
#include "lsp/server/document_diagnostics.hpp"

#include <string>

#include "analysis/project/distribution_metadata.hpp"
#include "lsp/server/conversions.hpp"
#include "lsp/server/text_document.hpp"

namespace vesk::lsp {

using analysis::DiagnosticSeverity;
using Diagnostics = std::vector<analysis::Diagnostic>;

namespace {

// `code` is a literal: the record keeps a view of it.
analysis::Diagnostic toolchain_note(std::string_view code, std::string message) {
    // Every note has Hint severity and source "vesk-toolchain".
    return analysis::Diagnostic{std::move(message), "vesk-toolchain", code, {}, DiagnosticSeverity::Hint};
}

}  // namespace

Diagnostics source_document_diagnostics(const toolchain::Toolchain& toolchain, std::string_view uri,
                                        std::string_view text, Diagnostics diagnostics, DiagnosticGroups groups,
                                        std::optional<toolchain::ToolchainError>* runtime_parser_failure) {
    if (groups.toolchain_notes) {
        if (!toolchain.vesk_tidy) {
            diagnostics.push_back(toolchain_note(
                "missing-formatter", "`vesk-tidy.pl` was not found; document formatting is unavailable"));
        }
        // The documentation note appears only when both renderers are missing; either one alone is
        // enough.
        if (!toolchain.pod_parse && !toolchain.veskdoc) {
            diagnostics.push_back(toolchain_note(
                "missing-doc-renderer",
                "`pod_parse` and `veskdoc.pl` were not found; POD hovers and rendered docs are unavailable"));
        }
        // This note depends on the URI, so only test files carry it.
        if (!toolchain.veskprove && is_vesk_test_uri(uri)) {
            diagnostics.push_back(
                toolchain_note("missing-test-runner", "`veskprove` was not found; test commands are unavailable"));
        }
    }
    if (groups.runtime_parser && toolchain.runtime) {
        // On failure nothing is appended, and the error is moved out only when the caller passed a
        // slot.
        if (auto reports = toolchain.lint_text(text)) {
            for (const auto& report : *reports) diagnostics.push_back(parser_diagnostic_to_diagnostic(report));
        } else if (runtime_parser_failure != nullptr) {
            *runtime_parser_failure = std::move(reports.error());
        }
    }
    return diagnostics;
}

Diagnostics metadata_document_diagnostics(const toolchain::Toolchain& toolchain, std::string_view text,
                                          DiagnosticGroups groups) {
    Diagnostics diagnostics = analysis::distribution_metadata_diagnostics(text);
    // Metadata documents never get runtime parser reports; groups.runtime_parser is not read here.
    if (groups.toolchain_notes && !toolchain.veskbox) {
        diagnostics.push_back(toolchain_note(
            "missing-package-verifier", "`veskbox` was not found; package verification commands are unavailable"));
    }
    return diagnostics;
}

}  // namespace vesk::lsp
