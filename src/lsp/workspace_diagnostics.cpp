// "workspace/diagnostic": the package diagnostics of the whole workspace, grouped by file, with
// progress for the client's token and cancellation checked between the steps and the items.
#include <map>

#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/progress.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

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
    WorkspaceDiagnosticReport answer;
    for (auto& [uri, items] : groups) {
        if (!is_valid_uri(uri)) continue;
        std::optional<std::int32_t> version;
        if (const DocumentSnapshot* open = server.open_document(uri)) version = open->version;
        answer.items.push_back({uri, version, std::move(items)});
    }
    request.report("Prepared workspace diagnostic report", 100);

    if (request.cancelled()) return request.cancel();
    request.end("Workspace diagnostics ready");
    return answer;
}

}  // namespace vesk::lsp
