/*
 * Turns the runtime parser's standard error into ParserDiagnostic values.
 * parse_runtime_diagnostics splits the output into lines and passes each one to
 * parse_runtime_diagnostic_line, keeping only the lines that match. Errors of four kinds share the
 * "{kind} at {location}: {message}" shape and go through parse_located. Semantic warnings have a
 * shape of their own, carry only a line number and get column 1. Lines that match nothing are
 * dropped without an error.
 */
#include "toolchain/parser_diagnostic.hpp"

#include <array>

#include "toolchain/text.hpp"

namespace vesk::toolchain {

namespace {

// "{prefix} at {location}: {message}", the location ending in "{line}:{column}". The message
// is after the last ": ", so a message that itself holds ": " leaves a location that does
// not end in a number and the line is no diagnostic.
std::optional<ParserDiagnostic> parse_located(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix) || !line.substr(prefix.size()).starts_with(" at ")) return std::nullopt;
    // Skips the prefix and " at ": for "parse error at foo.vks:3:7: bad token", rest is
    // "foo.vks:3:7: bad token".
    const std::string_view rest = line.substr(prefix.size() + 4);
    const std::size_t split = rest.rfind(": ");
    if (split == std::string_view::npos) return std::nullopt;
    const std::string_view location = rest.substr(0, split);
    const std::string_view message = rest.substr(split + 2);
    const std::size_t last_colon = location.rfind(':');
    if (last_colon == std::string_view::npos) return std::nullopt;
    const std::string_view column_text = location.substr(last_colon + 1);
    const std::string_view before = location.substr(0, last_colon);
    const std::size_t previous_colon = before.rfind(':');
    const std::string_view line_text = previous_colon == std::string_view::npos ? before : before.substr(previous_colon + 1);
    const auto line_number = parse_unsigned(line_text);
    const auto column_number = parse_unsigned(column_text);
    // Zero is accepted for either number. Any character other than digits and one leading "+"
    // rejects the whole line.
    if (!line_number || !column_number) return std::nullopt;
    return ParserDiagnostic{std::string(prefix), std::string(message), *line_number, *column_number, false};
}

}  // namespace

std::optional<ParserDiagnostic> parse_runtime_diagnostic_line(std::string_view line) {
    // Each prefix is matched from the first character, so "parse error" never matches a line that
    // starts with "incomplete parse error".
    constexpr std::array<std::string_view, 4> prefixes = {"lex error", "parse error", "incomplete parse error",
                                                          "semantic error"};
    for (std::string_view prefix : prefixes) {
        if (auto diagnostic = parse_located(line, prefix)) return diagnostic;
    }
    constexpr std::string_view warning_prefix = "SemanticWarning at line ";
    if (line.starts_with(warning_prefix)) {
        const std::string_view rest = line.substr(warning_prefix.size());
        const std::size_t split = rest.find(": ");
        if (split == std::string_view::npos) return std::nullopt;
        const auto line_number = parse_unsigned(rest.substr(0, split));
        if (!line_number) return std::nullopt;
        return ParserDiagnostic{"semantic warning", std::string(rest.substr(split + 2)), *line_number, 1, true};
    }
    return std::nullopt;
}

std::vector<ParserDiagnostic> parse_runtime_diagnostics(std::string_view output) {
    std::vector<ParserDiagnostic> diagnostics;
    for (std::string_view line : split_lines(output)) {
        if (auto diagnostic = parse_runtime_diagnostic_line(line)) diagnostics.push_back(std::move(*diagnostic));
    }
    return diagnostics;
}

}  // namespace vesk::toolchain
