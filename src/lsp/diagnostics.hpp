// Converting analysis diagnostics for the protocol.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "analysis/types.hpp"
#include "toolchain/parser_diagnostic.hpp"

namespace vesk::lsp {

// Protocol diagnostic: range, severity (1, 2 or 4), code, source and message; nothing else.
nlohmann::json to_diagnostic(const analysis::Diagnostic& diagnostic);

// A runtime parser report as an analysis diagnostic (one-based line and column become a
// one-character range at the zero-based position).
analysis::Diagnostic parser_diagnostic_to_diagnostic(const toolchain::ParserDiagnostic& diagnostic);

// A VeskScript test file: a ".vks" file with a path component named "tests".
bool is_vesk_test_uri(std::string_view uri);

}  // namespace vesk::lsp
