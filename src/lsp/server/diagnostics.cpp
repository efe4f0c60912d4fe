// Diagnostics: the full list of a document by kind (analysis, toolchain notes, runtime parser),
// its push to the client, and the pulled reports.
//
// A client that pulls diagnostics sees each one once: nothing is pushed to it, and its pull of an
// open document answers the same full list a push would have carried (kept when the document was
// analysed, so a pull runs no tool). Its reports carry a result id that names the list's content,
// so a repeated pull of an unchanged list answers "unchanged". Other clients are pushed the full
// list and pull the analysis part, without result ids.
#include <cstdio>
#include <functional>

#include "lsp/server/conversions.hpp"
#include "lsp/server/document_diagnostics.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"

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

Diagnostics Server::with_toolchain_diagnostics(const std::string& uri, Diagnostics diagnostics) const {
    return source_document_diagnostics(toolchain_, uri, {}, std::move(diagnostics), {.toolchain_notes = true});
}

void Server::add_runtime_parser_diagnostics(const std::string& uri, const std::string& text, Diagnostics& diagnostics) {
    if (!workspace_trusted_ || !settings_.runtime_parser_diagnostics || !toolchain_.runtime) return;
    auto reports = toolchain_.lint_text(text);
    if (reports) {
        for (const auto& report : *reports) diagnostics.push_back(parser_diagnostic_to_diagnostic(report));
        return;
    }
    // A failed run loses only this group. One that a limit ended says so, every time; a text too
    // large to pass says so once for the document.
    const toolchain::ToolchainError& error = reports.error();
    const bool too_large = error.kind == toolchain::ToolchainError::Kind::ArgumentTooLong;
    if (!error.ended_early() && !too_large) return;
    if (too_large && !large_text_logged_.insert(uri).second) return;
    send_log_message("Runtime parser diagnostics left out for " + uri + ": " + error.message());
}

Diagnostics Server::metadata_diagnostics(const std::string& text) const {
    return metadata_document_diagnostics(toolchain_, text, {.toolchain_notes = true});
}

void Server::publish_document_diagnostics(const std::string& uri, DocumentKind kind, const std::string& text,
                                          std::optional<std::int32_t> version,
                                          std::optional<std::span<const analysis::EditExtent>> edits) {
    if (is_vesk_source(kind)) {
        publish_analyzed_diagnostics(uri, text, version, analyzer_.upsert_document(uri, text, edits));
        return;
    }
    Diagnostics diagnostics;
    if (kind == DocumentKind::DistributionMetadata) diagnostics = metadata_diagnostics(text);
    publish_diagnostics(uri, version, diagnostics);
}

void Server::publish_analyzed_diagnostics(const std::string& uri, const std::string& text,
                                          std::optional<std::int32_t> version, Diagnostics analyzed) {
    Diagnostics diagnostics = with_toolchain_diagnostics(uri, std::move(analyzed));
    add_runtime_parser_diagnostics(uri, text, diagnostics);
    publish_diagnostics(uri, version, diagnostics);
}

// The URI is one the client sent, checked when it was read.
void Server::publish_diagnostics(const std::string& uri, std::optional<std::int32_t> version,
                                 const Diagnostics& diagnostics) {
    if (client_support_.pull_diagnostics) {
        const auto [held, added] = held_diagnostics_.try_emplace(uri, diagnostics);
        if (!added) {
            if (held->second == diagnostics) return;
            held->second = diagnostics;
        }
        ++held_changes_;
        return;
    }
    send_notification("textDocument/publishDiagnostics", PublishDiagnosticsParams{uri, converted(diagnostics), version});
}

void Server::request_diagnostics_pull() {
    if (client_support_.diagnostics_refresh) send_request("diagnostic-refresh", "workspace/diagnostic/refresh", nullptr);
}

const Diagnostics* Server::held_diagnostics(std::string_view uri) const {
    auto found = held_diagnostics_.find(uri);
    return found == held_diagnostics_.end() ? nullptr : &found->second;
}

std::string diagnostics_result_id(const std::vector<Diagnostic>& items) {
    char text[17];
    JsonWriter writer;
    write_json(writer, items);
    std::snprintf(text, sizeof text, "%016zx", std::hash<std::string_view>{}(writer.text()));
    return text;
}

Reply<FullDocumentDiagnosticReport> document_diagnostic(const Server& server, const DocumentDiagnosticParams& params) {
    const std::string& uri = params.text_document.uri;
    const DocumentSnapshot* open = server.open_document(uri);
    FullDocumentDiagnosticReport report;
    if (const Diagnostics* held = server.held_diagnostics(uri)) {
        report.items = converted(*held);
    } else if (open != nullptr && open->kind == DocumentKind::DistributionMetadata) {
        report.items = converted(server.metadata_diagnostics(open->text.text()));
    } else {
        report.items = converted(server.analyzer().diagnostics(uri));
    }
    if (!server.client_support().pull_diagnostics) return report;
    identify_report(report, params.previous_result_id ? &*params.previous_result_id : nullptr);
    return report;
}

}  // namespace vesk::lsp
