// Diagnostics: the full list of a document by kind (analysis, toolchain notes, runtime parser),
// its push to the client, and the pulled reports.
#include "analysis/distribution_metadata.hpp"
#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

using analysis::DiagnosticSeverity;
using Diagnostics = std::vector<analysis::Diagnostic>;

namespace {

// Each note has source "vesk-toolchain", hint severity and a default-constructed range, and it
// carries no document position of its own.
analysis::Diagnostic toolchain_note(std::string_view code, std::string message) {
    return analysis::Diagnostic{std::move(message), "vesk-toolchain", code, {}, DiagnosticSeverity::Hint};
}

// Reserves the full count up front and keeps the input order.
std::vector<Diagnostic> converted(const Diagnostics& diagnostics) {
    std::vector<Diagnostic> out;
    out.reserve(diagnostics.size());
    for (const auto& diagnostic : diagnostics) out.push_back(to_diagnostic(diagnostic));
    return out;
}

}  // namespace

// Appends to the analysis diagnostics in a fixed order: missing-tool notes first, then runtime
// parser reports. The doc-renderer note appears only when both pod_parse and veskdoc are missing,
// and the test-runner note only for test URIs.
Diagnostics Server::with_toolchain_diagnostics(const std::string& uri, const std::string& text,
                                               Diagnostics diagnostics) const {
    if (!toolchain_.vesk_tidy) {
        diagnostics.push_back(toolchain_note(
            "missing-formatter", "`vesk-tidy.pl` was not found; document formatting is unavailable"));
    }
    if (!toolchain_.pod_parse && !toolchain_.veskdoc) {
        diagnostics.push_back(toolchain_note(
            "missing-doc-renderer", "`pod_parse` and `veskdoc.pl` were not found; POD hovers and rendered docs are unavailable"));
    }
    if (!toolchain_.veskprove && is_vesk_test_uri(uri)) {
        diagnostics.push_back(toolchain_note("missing-test-runner", "`veskprove` was not found; test commands are unavailable"));
    }
    // Parser reports need all three conditions: a trusted workspace, the setting turned on and a
    // runtime found. Otherwise lint_text is never run on the text.
    if (workspace_trusted_ && settings_.runtime_parser_diagnostics && toolchain_.runtime) {
        // A failed run loses only this group.
        if (auto reports = toolchain_.lint_text(text)) {
            for (const auto& report : *reports) diagnostics.push_back(parser_diagnostic_to_diagnostic(report));
        }
    }
    return diagnostics;
}

Diagnostics Server::metadata_diagnostics(const std::string& text) const {
    Diagnostics diagnostics = analysis::distribution_metadata_diagnostics(text);
    // metadata_diagnostics serves both the pushed and the pulled reports, so this note appears in
    // every report for a metadata file while veskbox is missing.
    if (!toolchain_.veskbox) {
        diagnostics.push_back(toolchain_note(
            "missing-package-verifier", "`veskbox` was not found; package verification commands are unavailable"));
    }
    return diagnostics;
}

void Server::publish_document_diagnostics(const std::string& uri, DocumentKind kind, const std::string& text,
                                          std::optional<std::int32_t> version,
                                          std::optional<std::span<const analysis::EditExtent>> edits) {
    Diagnostics diagnostics;
    // Vesk sources are upserted into the analyzer first, with the edits passed through, and the
    // toolchain notes are added to the diagnostics it returns. Metadata files never reach the
    // analyzer.
    if (is_vesk_source(kind)) {
        diagnostics = with_toolchain_diagnostics(uri, text, analyzer_.upsert_document(uri, text, edits));
    } else if (kind == DocumentKind::DistributionMetadata) {
        diagnostics = metadata_diagnostics(text);
    }
    // A document of any other kind still publishes an empty list, which clears whatever the client
    // showed for that URI.
    publish_diagnostics(uri, version, diagnostics);
}

// The URI is one the client sent, checked when it was read.
void Server::publish_diagnostics(const std::string& uri, std::optional<std::int32_t> version,
                                 const Diagnostics& diagnostics) {
    // The version is passed through as given and may be absent.
    send_notification("textDocument/publishDiagnostics", PublishDiagnosticsParams{uri, converted(diagnostics), version});
}

Reply<FullDocumentDiagnosticReport> document_diagnostic(const Server& server, const TextDocumentParams& params) {
    const std::string& uri = params.text_document.uri;
    const DocumentSnapshot* open = server.open_document(uri);
    // Only an open metadata document is checked from its current text. Everything else, including
    // a metadata file that is not open, is answered from the analyzer's diagnostics for the URI.
    if (open != nullptr && open->kind == DocumentKind::DistributionMetadata) {
        return FullDocumentDiagnosticReport{converted(server.metadata_diagnostics(open->text.text()))};
    }
    return FullDocumentDiagnosticReport{converted(server.analyzer().diagnostics(uri))};
}

}  // namespace vesk::lsp
