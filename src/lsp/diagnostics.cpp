// Diagnostics: the full list of a document by kind (analysis, toolchain notes, runtime parser),
// its push to the client, and the pulled reports.
#include "lsp/conversions.hpp"
#include "lsp/document_diagnostics.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

using Diagnostics = std::vector<analysis::Diagnostic>;

namespace {

std::vector<Diagnostic> converted(const Diagnostics& diagnostics) {
    std::vector<Diagnostic> out;
    out.reserve(diagnostics.size());
    for (const auto& diagnostic : diagnostics) out.push_back(to_diagnostic(diagnostic));
    return out;
}

}  // namespace

Diagnostics Server::with_toolchain_diagnostics(const std::string& uri, const std::string& text,
                                               Diagnostics diagnostics) const {
    return source_document_diagnostics(
        toolchain_, uri, text, std::move(diagnostics),
        {.toolchain_notes = true, .runtime_parser = workspace_trusted_ && settings_.runtime_parser_diagnostics});
}

Diagnostics Server::metadata_diagnostics(const std::string& text) const {
    return metadata_document_diagnostics(toolchain_, text, {.toolchain_notes = true});
}

Result<> Server::publish_document_diagnostics(const std::string& uri, DocumentKind kind, const std::string& text,
                                              std::optional<std::int32_t> version,
                                              std::optional<std::span<const analysis::EditExtent>> edits) {
    Diagnostics diagnostics;
    if (is_vesk_source(kind)) {
        diagnostics = with_toolchain_diagnostics(uri, text, analyzer_.upsert_document(uri, text, edits));
    } else if (kind == DocumentKind::DistributionMetadata) {
        diagnostics = metadata_diagnostics(text);
    }
    return publish_diagnostics(uri, version, diagnostics);
}

Result<> Server::publish_diagnostics(const std::string& uri, std::optional<std::int32_t> version,
                                     const Diagnostics& diagnostics) {
    if (!is_valid_uri(uri)) return {};
    return send_notification("textDocument/publishDiagnostics", PublishDiagnosticsParams{uri, converted(diagnostics), version});
}

Reply<FullDocumentDiagnosticReport> document_diagnostic(const Server& server, const TextDocumentParams& params) {
    const std::string& uri = params.text_document.uri;
    const DocumentSnapshot* open = server.open_document(uri);
    if (open != nullptr && open->kind == DocumentKind::DistributionMetadata) {
        return FullDocumentDiagnosticReport{converted(server.metadata_diagnostics(open->text.text()))};
    }
    return FullDocumentDiagnosticReport{converted(server.analyzer().diagnostics(uri))};
}

}  // namespace vesk::lsp
