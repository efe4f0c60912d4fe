// Converting analysis diagnostics for the protocol.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "analysis/types.hpp"

namespace vesk::lsp {

// Protocol diagnostic: range, severity (1, 2 or 4), code, source and message; nothing else.
nlohmann::json to_diagnostic(const analysis::Diagnostic& diagnostic);

// A VeskScript test file: a ".vks" file with a path component named "tests".
bool is_vesk_test_uri(std::string_view uri);

}  // namespace vesk::lsp
