// Diagnostics printed by the runtime's own parser ("vesk --lint -e TEXT", on standard error).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::toolchain {

// Line and column are as the runtime printed them; the server converts them to a position.
struct ParserDiagnostic {
    std::string kind;  // "lex error", "parse error", "incomplete parse error", "semantic error", "semantic warning"
    std::string message;
    std::uint64_t line = 0;
    std::uint64_t column = 0;  // 1 for semantic warnings
    bool is_warning = false;   // only for "semantic warning"
    bool operator==(const ParserDiagnostic&) const = default;
};

// Parses one untrimmed line of the runtime's output; absent when it is not a diagnostic.
std::optional<ParserDiagnostic> parse_runtime_diagnostic_line(std::string_view line);

// Every diagnostic line of the runtime's standard error, in line order.
std::vector<ParserDiagnostic> parse_runtime_diagnostics(std::string_view output);

}  // namespace vesk::toolchain
