// What the server tells the client it can do, in answer to "initialize".
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vesk::lsp {

inline constexpr std::string_view server_name = "vesk-lsp";
inline constexpr std::string_view server_version = VESK_LSP_VERSION;

// The "vesk.*" commands of "workspace/executeCommand", in advertised order.
inline constexpr std::array<std::string_view, 10> command_ids = {
    "vesk.doctor",      "vesk.formatDocument", "vesk.testFile",      "vesk.testWorkspace",  "vesk.renderDocs",
    "vesk.verifyPackage", "vesk.packageReport", "vesk.dependencyGraph", "vesk.indexDocs", "vesk.replInstructions",
};

// Semantic token types; a type's index is its number in encoded tokens. Bit 0 of the modifier
// set is "declaration".
inline constexpr std::array<std::string_view, 8> semantic_token_types = {
    "namespace", "class", "interface", "function", "method", "property", "variable", "parameter",
};

// The full initialize result: the same for every client, settings object and trust state.
nlohmann::json initialize_result();

}  // namespace vesk::lsp
