// Code lenses at the top of test and metadata files, and the code actions: import fixes and the
// whole-document formatting action.
#include "lsp/conversions.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

namespace fs = std::filesystem;

namespace {

// The "file://" URI of an absolute path that need not exist yet (a file to create), its
// segments percent-encoded; absent for a relative path or one the URI form cannot hold.
std::optional<std::string> file_uri_for_new_path(const fs::path& path) {
    auto uri = support::file_uri(path);
    if (!uri || uri_to_path(*uri) != path.lexically_normal()) return std::nullopt;
    return uri;
}

CodeAction fix_action(analysis::ImportFix fix) {
    CodeAction action{std::move(fix.title), "quickfix", std::vector<Diagnostic>{to_diagnostic(fix.diagnostic)}, {}, false};
    if (auto* text_edit = std::get_if<analysis::WorkspaceTextEdit>(&fix.action)) {
        if (auto edit = workspace_edit({std::move(*text_edit)})) action.edit = std::move(*edit);
    } else if (auto uri = file_uri_for_new_path(std::get<fs::path>(fix.action))) {
        action.edit = CreateFileEdit{std::move(*uri)};
    }
    return action;
}

}  // namespace

CodeLens command_lens(std::string title, std::string command, const std::string& uri) {
    return {Range{}, Command{std::move(title), std::move(command), {json(uri)}}};
}

Reply<std::vector<CodeLens>> code_lens(const Server&, const TextDocumentParams& params) {
    const std::string& uri = params.text_document.uri;
    if (is_vesk_test_uri(uri)) return std::vector<CodeLens>{command_lens("Run Vesk test", "vesk.testFile", uri)};
    if (is_distribution_metadata_uri(uri)) {
        return std::vector<CodeLens>{command_lens("Run distribution tests", "vesk.testWorkspace", uri),
                                     command_lens("Verify package", "vesk.verifyPackage", uri),
                                     command_lens("Package health", "vesk.packageReport", uri)};
    }
    return std::vector<CodeLens>{};
}

Reply<std::vector<CodeAction>> code_action(const Server& server, const CodeActionParams& params) {
    const std::string& uri = params.text_document.uri;
    std::vector<CodeAction> actions;
    for (auto& fix : server.analyzer().import_fixes(uri, params.range)) actions.push_back(fix_action(std::move(fix)));
    // The formatting action runs the formatter to build its edit; a failure leaves it out.
    if (server.workspace_trusted()) {
        auto edit = formatted_document_edit(server, uri);
        if (edit && *edit && is_valid_uri(uri)) {
            actions.push_back({"Run Vesk formatter", "source", std::nullopt,
                               WorkspaceEditChanges{{{uri, {std::move(**edit)}}}}, false});
        }
    }
    return actions;
}

}  // namespace vesk::lsp
