// The full diagnostic list of one document as the server publishes it: the analysis or metadata
// diagnostics, the notes about missing toolchain programs and the runtime parser's own
// diagnostics. Shared by the server and `vesk-lsp check`, which leaves the notes out.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

struct DiagnosticGroups {
    bool toolchain_notes = true;
    // Runs the runtime's parser on the text when the toolchain has the runtime.
    bool runtime_parser = false;
};

// A VeskScript source document: `analysis` (its analysis diagnostics), then the notes for the
// formatter, the documentation renderer and (test files) the test runner, then the runtime
// parser's diagnostics. A failed runtime parser run loses only that group; its error is stored in
// `runtime_parser_failure` when given.
std::vector<analysis::Diagnostic> source_document_diagnostics(
    const toolchain::Toolchain& toolchain, std::string_view uri, std::string_view text,
    std::vector<analysis::Diagnostic> analysis, DiagnosticGroups groups,
    std::optional<toolchain::ToolchainError>* runtime_parser_failure = nullptr);

// A distribution metadata document: the metadata check's diagnostics, then the package-verifier
// note.
std::vector<analysis::Diagnostic> metadata_document_diagnostics(const toolchain::Toolchain& toolchain,
                                                                std::string_view text, DiagnosticGroups groups);

}  // namespace vesk::lsp
