#include "lsp/diagnostics.hpp"

#include "lsp/protocol.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

using analysis::Diagnostic;
using analysis::DiagnosticSeverity;

json to_diagnostic(const Diagnostic& diagnostic) {
    int severity = 1;
    switch (diagnostic.severity) {
        case DiagnosticSeverity::Error: severity = 1; break;
        case DiagnosticSeverity::Warning: severity = 2; break;
        case DiagnosticSeverity::Hint: severity = 4; break;
    }
    return {
        {"range", encode_range(diagnostic.range)},
        {"severity", severity},
        {"code", diagnostic.code},
        {"source", diagnostic.source},
        {"message", diagnostic.message},
    };
}

bool is_vesk_test_uri(std::string_view uri) {
    auto path = uri_to_path(uri);
    if (!path || path->extension() != ".vks") return false;
    for (const auto& component : *path) {
        if (component == "tests") return true;
    }
    return false;
}

namespace {

Diagnostic toolchain_note(std::string_view code, std::string message) {
    return Diagnostic{std::move(message), "vesk-toolchain", code, {}, DiagnosticSeverity::Hint};
}

}  // namespace

std::vector<Diagnostic> Server::with_toolchain_diagnostics(const std::string& uri, const std::string& /*text*/,
                                                           std::vector<Diagnostic> diagnostics) {
    if (!toolchain.vesk_tidy) {
        diagnostics.push_back(toolchain_note(
            "missing-formatter", "`vesk-tidy.pl` was not found; document formatting is unavailable"));
    }
    if (!toolchain.pod_parse && !toolchain.veskdoc) {
        diagnostics.push_back(toolchain_note(
            "missing-doc-renderer", "`pod_parse` and `veskdoc.pl` were not found; POD hovers and rendered docs are unavailable"));
    }
    if (!toolchain.veskprove && is_vesk_test_uri(uri)) {
        diagnostics.push_back(toolchain_note("missing-test-runner", "`veskprove` was not found; test commands are unavailable"));
    }
    return diagnostics;
}

std::vector<Diagnostic> Server::metadata_diagnostics(const std::string& /*text*/) {
    std::vector<Diagnostic> diagnostics;
    if (!toolchain.veskbox) {
        diagnostics.push_back(toolchain_note(
            "missing-package-verifier", "`veskbox` was not found; package verification commands are unavailable"));
    }
    return diagnostics;
}

Result<> Server::publish_document_diagnostics(const std::string& uri, DocumentKind kind, const std::string& text,
                                              std::optional<std::int32_t> version) {
    std::vector<Diagnostic> diagnostics;
    if (is_vesk_source(kind)) {
        diagnostics = with_toolchain_diagnostics(uri, text, analyzer.upsert_document(uri, text));
    } else if (kind == DocumentKind::DistributionMetadata) {
        diagnostics = metadata_diagnostics(text);
    }
    return publish_diagnostics(uri, version, diagnostics);
}

Result<> Server::publish_diagnostics(const std::string& uri, std::optional<std::int32_t> version,
                                     const std::vector<Diagnostic>& diagnostics) {
    if (!is_valid_uri(uri)) return {};
    json items = json::array();
    for (const auto& diagnostic : diagnostics) items.push_back(to_diagnostic(diagnostic));
    return send_notification("textDocument/publishDiagnostics", encode_publish_diagnostics(uri, items, version));
}

}  // namespace vesk::lsp
