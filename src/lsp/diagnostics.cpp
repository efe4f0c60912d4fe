#include "lsp/diagnostics.hpp"

#include <limits>

#include "analysis/distribution_metadata.hpp"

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

Diagnostic parser_diagnostic_to_diagnostic(const toolchain::ParserDiagnostic& diagnostic) {
    std::string_view code = "parser-diagnostic";
    if (diagnostic.kind == "lex error") code = "lex-error";
    else if (diagnostic.kind == "parse error") code = "parse-error";
    else if (diagnostic.kind == "semantic error") code = "semantic-error";
    else if (diagnostic.kind == "semantic warning") code = "semantic-warning";
    else if (diagnostic.kind == "incomplete parse error") code = "incomplete-parse-error";

    // Zero-based, clamped at 0, then kept in the low 32 bits.
    auto zero_based = [](std::uint64_t one_based) {
        return static_cast<std::uint32_t>(one_based == 0 ? 0 : one_based - 1);
    };
    analysis::Position start{zero_based(diagnostic.line), zero_based(diagnostic.column)};
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    analysis::Position end{start.line, start.character == max ? max : start.character + 1};
    return Diagnostic{diagnostic.message, "vesk-parser", code, {start, end},
                      diagnostic.is_warning ? DiagnosticSeverity::Warning : DiagnosticSeverity::Error};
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

std::vector<Diagnostic> Server::with_toolchain_diagnostics(const std::string& uri, const std::string& text,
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
    if (workspace_trusted && settings.runtime_parser_diagnostics && toolchain.runtime) {
        // A failed run loses only this group.
        if (auto reports = toolchain.lint_text(text)) {
            for (const auto& report : *reports) diagnostics.push_back(parser_diagnostic_to_diagnostic(report));
        }
    }
    return diagnostics;
}

std::vector<Diagnostic> Server::metadata_diagnostics(const std::string& text) {
    std::vector<Diagnostic> diagnostics = analysis::distribution_metadata_diagnostics(text);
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
