// Code lenses at the top of test and metadata files, and the code actions: import fixes and the
// whole-document formatting action.
#include <algorithm>

#include "lsp/server/conversions.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"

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

// Whether the request's "only" (when it gives kinds) lets a "source" action through.
bool asks_for_source_actions(const json& context) {
    const auto only = context.find("only");
    if (only == context.end() || !only->is_array() || only->empty()) return true;
    return std::any_of(only->begin(), only->end(), [](const json& kind) { return kind == "source" || kind == ""; });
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

Reply<std::vector<CodeAction>> code_action(Server& server, const CodeActionParams& params) {
    const std::string& uri = params.text_document.uri;
    std::vector<CodeAction> actions;
    for (auto& fix : server.analyzer().import_fixes(uri, params.range)) actions.push_back(fix_action(std::move(fix)));
    // The formatting action runs the formatter to build its edit; a failure leaves it out. Editors
    // ask on every cursor move, so the outcome is remembered for the document's text, and a
    // request for other kinds of action only does not run it at all.
    if (server.workspace_trusted() && asks_for_source_actions(params.context)) {
        if (const analysis::Document* document = server.analyzer().document(uri)) {
            if (auto formatted = server.remembered_formatting(uri, document->text)) {
                actions.push_back({"Run Vesk formatter", "source", std::nullopt,
                                   WorkspaceEditChanges{{{uri, {TextEdit{document->full_range(), std::move(*formatted)}}}}},
                                   false});
            }
        }
    }
    return actions;
}

}  // namespace vesk::lsp
