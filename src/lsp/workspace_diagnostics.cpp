// "workspace/diagnostic": the package diagnostics of the whole workspace, grouped by file, with
// progress for the client's token and cancellation checked between the steps and the items.
// For a client that pulls diagnostics, every report carries its result id; a file whose id the
// client already holds answers "unchanged", and a file it holds diagnostics for that has none now
// gets an empty report, so that nothing stale stays in the editor.
#include <map>

#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

namespace {

constexpr std::string_view cancelled_message = "Workspace diagnostics cancelled";

// A report value when the client gave a token; nothing otherwise.
Result<> report_workspace_diagnostic_progress(Server& server, const std::optional<json>& token, std::string message,
                                              int percentage) {
    if (!token) return {};
    return server.send_work_done_progress(*token, {"report", std::nullopt, std::move(message), percentage});
}

// Closes the progress and answers with the cancellation error.
Result<Reply<WorkspaceDiagnosticReport>> cancel_workspace_diagnostic(Server& server, const std::optional<json>& token) {
    if (token) {
        auto ended = server.send_work_done_progress(*token, {"end", std::nullopt, std::string(cancelled_message), std::nullopt});
        if (!ended) return std::unexpected(ended.error());
    }
    return Reply<WorkspaceDiagnosticReport>(refuse(error_code::request_cancelled, std::string(cancelled_message)));
}

}  // namespace

Result<Reply<WorkspaceDiagnosticReport>> workspace_diagnostic(Server& server, const RequestId& id,
                                                              const WorkspaceDiagnosticParams& params) {
    const std::optional<json>& token = params.work_done_token;
    if (token) {
        auto begun = server.send_work_done_progress(
            *token, {"begin", "VeskScript workspace diagnostics", "Collecting workspace diagnostics", 0});
        if (!begun) return std::unexpected(begun.error());
    }
    auto cancelled = server.cancellation_requested(id);
    if (!cancelled) return std::unexpected(cancelled.error());
    if (*cancelled) return cancel_workspace_diagnostic(server, token);

    analysis::PackageReport report = server.analyzer().package_report(std::nullopt);
    if (auto reported = report_workspace_diagnostic_progress(server, token, "Collected package diagnostics", 50); !reported) {
        return std::unexpected(reported.error());
    }

    // Groups in URI byte order; each keeps the report's order.
    std::map<std::string, std::vector<Diagnostic>> groups;
    for (auto& diagnostic : report.diagnostics) {
        cancelled = server.cancellation_requested(id);
        if (!cancelled) return std::unexpected(cancelled.error());
        if (*cancelled) return cancel_workspace_diagnostic(server, token);
        auto& group = groups[diagnostic.uri];
        group.push_back(to_diagnostic(std::move(diagnostic)));
    }
    const bool pull = server.client_diagnostics().pull;
    if (pull) {
        for (const auto& [uri, previous] : params.previous_result_ids) groups.try_emplace(uri);
    }
    WorkspaceDiagnosticReport answer;
    for (auto& [uri, items] : groups) {
        if (!is_valid_uri(uri)) continue;
        std::optional<std::int32_t> version;
        if (const DocumentSnapshot* open = server.open_document(uri)) version = open->version;
        WorkspaceFullDocumentDiagnosticReport document{uri, version, std::move(items), std::nullopt, false};
        if (pull) {
            document.result_id = diagnostics_result_id(document.items);
            auto previous = params.previous_result_ids.find(uri);
            if (previous != params.previous_result_ids.end() && previous->second == *document.result_id) {
                document.unchanged = true;
                document.items.clear();
            }
        }
        answer.items.push_back(std::move(document));
    }
    if (auto reported = report_workspace_diagnostic_progress(server, token, "Prepared workspace diagnostic report", 100);
        !reported) {
        return std::unexpected(reported.error());
    }

    cancelled = server.cancellation_requested(id);
    if (!cancelled) return std::unexpected(cancelled.error());
    if (*cancelled) return cancel_workspace_diagnostic(server, token);
    if (token) {
        auto ended = server.send_work_done_progress(*token, {"end", std::nullopt, "Workspace diagnostics ready", std::nullopt});
        if (!ended) return std::unexpected(ended.error());
    }
    return answer;
}

}  // namespace vesk::lsp
