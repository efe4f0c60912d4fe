// Whole-document and range formatting through the toolchain's formatter.
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {

// The formatter is not run yet: trusted workspaces get no edits.
Reply<std::vector<TextEdit>> formatting(const Server& server, const NoParams&) {
    if (!server.workspace_trusted()) return untrusted_workspace_error("formatting");
    return std::vector<TextEdit>{};
}

Reply<std::vector<TextEdit>> range_formatting(const Server& server, const NoParams&) {
    if (!server.workspace_trusted()) return untrusted_workspace_error("range formatting");
    return std::vector<TextEdit>{};
}

}  // namespace vesk::lsp
