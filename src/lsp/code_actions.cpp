// Code lenses at the top of test and metadata files, and the code actions.
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"

namespace vesk::lsp {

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

Reply<std::vector<json>> code_action(const Server&, const NoParams&) { return std::vector<json>{}; }

}  // namespace vesk::lsp
