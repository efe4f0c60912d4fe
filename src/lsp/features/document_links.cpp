// "textDocument/documentLink": for a VeskScript (or any other) document the import links of the
// analysis followed by its POD "L<...>" links; for "vesk-distribution.json" its dependencies
// and web addresses. Whatever cannot be read, parsed or resolved just gives no link, nor does a
// target that is no valid URI.
#include "analysis/features/document_links.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"

namespace vesk::lsp {

Reply<std::vector<DocumentLink>> document_link(const Server& server, const TextDocumentParams& params) {
    const std::string& uri = params.text_document.uri;
    const analysis::Workspace& workspace = server.analyzer().workspace();
    std::vector<DocumentLink> links;
    const auto add = [&](std::vector<analysis::DocumentLink> found) {
        for (auto& link : found) {
            if (is_valid_uri(link.target)) links.push_back({link.range, std::move(link.target), std::move(link.tooltip)});
        }
    };

    if (is_distribution_metadata_uri(uri)) {
        if (const std::optional<std::string> text = server.text_for_uri(uri)) add(analysis::metadata_links(workspace, *text));
        return links;
    }
    add(analysis::document_links(server.analyzer(), uri));
    if (const std::optional<std::string> text = server.text_for_uri(uri)) add(analysis::pod_links(workspace, *text));
    return links;
}

}  // namespace vesk::lsp
