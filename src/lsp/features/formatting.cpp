// Whole-document and range formatting through the toolchain's formatter.
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"

namespace vesk::lsp {

namespace {

// Both requests format the whole document; `name` is what the untrusted refusal calls them.
Reply<std::optional<std::vector<TextEdit>>> format_document(const Server& server, std::string_view uri,
                                                            std::string_view name) {
    if (!server.workspace_trusted()) return untrusted_workspace_error(name);
    auto edit = formatted_document_edit(server, uri);
    if (!edit) return std::nullopt;
    if (!*edit) return refuse(error_code::internal_error, edit->error().message());
    return std::vector<TextEdit>{std::move(**edit)};
}

}  // namespace

std::optional<std::expected<TextEdit, toolchain::ToolchainError>> formatted_document_edit(const Server& server,
                                                                                         std::string_view uri) {
    const analysis::Document* document = server.analyzer().document(uri);
    if (document == nullptr) return std::nullopt;
    auto formatted = server.toolchain().format_text(document->text);
    if (!formatted) return std::unexpected(std::move(formatted.error()));
    return TextEdit{document->full_range(), std::move(*formatted)};
}

Reply<std::optional<std::vector<TextEdit>>> formatting(const Server& server, const DocumentFormattingParams& params) {
    return format_document(server, params.text_document.uri, "formatting");
}

// The range plays no part: the formatter always gets the whole text.
Reply<std::optional<std::vector<TextEdit>>> range_formatting(const Server& server,
                                                             const DocumentRangeFormattingParams& params) {
    return format_document(server, params.text_document.uri, "range formatting");
}

}  // namespace vesk::lsp
