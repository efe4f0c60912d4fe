// "workspace/diagnostic": the package diagnostics of the whole workspace, grouped by file, with
// progress for the client's token and cancellation checked between the steps and the items.
// For a client that pulls diagnostics, every report carries its result id; a file whose id the
// client already holds answers "unchanged", and a file it holds diagnostics for that has none now
// gets an empty report, so that nothing stale stays in the editor.
#include <map>

#include "lsp/server/conversions.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/progress.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"

namespace vesk::lsp {

Reply<WorkspaceDiagnosticReport> workspace_diagnostic(Server& server, const RequestId& id,
                                                      const WorkspaceDiagnosticParams& params) {
    LongRequest request(server, id, params.work_done_token, "VeskScript workspace diagnostics",
                        "Collecting workspace diagnostics", "Workspace diagnostics cancelled");
    if (request.cancelled()) return request.cancel();

    analysis::PackageReport report = server.analyzer().package_report(std::nullopt);
    request.report("Collected package diagnostics", 50);

    // Groups in URI byte order; each keeps the report's order.
    std::map<std::string, std::vector<Diagnostic>> groups;
    for (auto& diagnostic : report.diagnostics) {
        if (request.cancelled()) return request.cancel();
        auto& group = groups[diagnostic.uri];
        group.push_back(to_diagnostic(std::move(diagnostic)));
    }
    const bool pull = server.client_support().pull_diagnostics;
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
            const auto previous = params.previous_result_ids.find(uri);
            identify_report(document, previous != params.previous_result_ids.end() ? &previous->second : nullptr);
        }
        answer.items.push_back(std::move(document));
    }
    request.report("Prepared workspace diagnostic report", 100);

    if (request.cancelled()) return request.cancel();
    request.end("Workspace diagnostics ready");
    return answer;
}

}  // namespace vesk::lsp
