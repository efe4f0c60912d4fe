/*
 * Builds the result of the initialize request: a record of the features this server answers, plus
 * the server's name and version. server_capabilities turns the command_ids and
 * semantic_token_types tables into JSON arrays and assembles the record around them.
 * initialize_result wraps that record with serverInfo and then adds the type hierarchy flag to it.
 * The advertised commands and token legend are read from the same tables, so they stay in step
 * with those lists.
 */
#include "lsp/capabilities.hpp"

namespace vesk::lsp {

using json = nlohmann::json;

namespace {

// The members of the protocol's ServerCapabilities record that this server fills in.
json server_capabilities() {
    // Each id in command_ids is copied, so adding an id there advertises it here and also lets
    // execute_command accept it.
    json commands = json::array();
    for (auto id : command_ids) commands.push_back(id);
    json token_types = json::array();
    for (auto type : semantic_token_types) token_types.push_back(type);

    // The token legend lists types in the order of semantic_token_types, so token type numbers
    // sent later are positions in that list. It has a single modifier, and only full-document
    // tokens are offered, not ranges.
    return {
        {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
        {"selectionRangeProvider", true},
        {"hoverProvider", true},
        {"completionProvider", {{"resolveProvider", true}, {"triggerCharacters", {"/", ":"}}}},
        {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}, {"retriggerCharacters", {","}}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"documentSymbolProvider", true},
        {"workspaceSymbolProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix", "source"}}, {"resolveProvider", false}}},
        {"codeLensProvider", {{"resolveProvider", false}}},
        {"documentFormattingProvider", true},
        {"documentRangeFormattingProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"documentLinkProvider", {{"resolveProvider", false}}},
        {"foldingRangeProvider", true},
        {"executeCommandProvider", {{"commands", commands}}},
        {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}},
        {"callHierarchyProvider", true},
        {"semanticTokensProvider",
         {{"legend", {{"tokenTypes", token_types}, {"tokenModifiers", {"declaration"}}}}, {"range", false}, {"full", true}}},
        {"inlayHintProvider", {{"resolveProvider", false}}},
        {"diagnosticProvider", {{"identifier", "vesk"}, {"interFileDependencies", true}, {"workspaceDiagnostics", true}}},
    };
}

}  // namespace

json initialize_result() {
    json result = {
        {"capabilities", server_capabilities()},
        {"serverInfo", {{"name", server_name}, {"version", server_version}}},
    };
    // Type hierarchy is not a member of the capabilities record; it is added as a plain member.
    result["capabilities"]["typeHierarchyProvider"] = true;
    return result;
}

}  // namespace vesk::lsp
