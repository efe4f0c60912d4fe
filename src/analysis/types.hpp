// Position, range and diagnostic records shared by the analysis and the server.
// Every Position (and so every Range, Location, Diagnostic and Symbol) that leaves the analysis
// is zero-based, with the column in UTF-16 code units. The folding ranges of folding.hpp are the
// one record that carries tree-sitter rows and byte columns instead.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "support/shared_text.hpp"

namespace vesk::analysis {

struct Position {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
    auto operator<=>(const Position&) const = default;
};

// `end` is exclusive.
struct Range {
    Position start;
    Position end;
    auto operator<=>(const Range&) const = default;
};

// How deep the answers that nest may go: selection-range chains keep the innermost this many
// ranges around the cursor, folding keeps the outermost this many levels of folds. A text nested
// deeper (machine-made, or an attack) still parses and answers; only what lies past the bound is
// left out, and the answers stay small.
inline constexpr std::size_t max_nesting_depth = 256;

struct Location {
    std::string uri;
    Range range;
    bool operator==(const Location&) const = default;
};

enum class DiagnosticSeverity : std::uint8_t { Error = 0, Warning = 1, Hint = 2 };

constexpr std::string_view severity_name(DiagnosticSeverity severity) {
    switch (severity) {
        case DiagnosticSeverity::Error: return "Error";
        case DiagnosticSeverity::Warning: return "Warning";
        case DiagnosticSeverity::Hint: return "Hint";
    }
    return "Error";
}

struct Diagnostic {
    std::string message;
    std::string_view source;  // producer, e.g. "vesk-syntax"
    std::string_view code;    // kebab-case machine code, e.g. "parse-error"
    Range range;
    DiagnosticSeverity severity = DiagnosticSeverity::Error;
    bool operator==(const Diagnostic&) const = default;
};

enum class SymbolKind : std::uint8_t { Module, Function, Method, Class, Trait, Field, Variable, Parameter, Import };

constexpr std::string_view symbol_kind_name(SymbolKind kind) {
    switch (kind) {
        case SymbolKind::Module: return "Module";
        case SymbolKind::Function: return "Function";
        case SymbolKind::Method: return "Method";
        case SymbolKind::Class: return "Class";
        case SymbolKind::Trait: return "Trait";
        case SymbolKind::Field: return "Field";
        case SymbolKind::Variable: return "Variable";
        case SymbolKind::Parameter: return "Parameter";
        case SymbolKind::Import: return "Import";
    }
    return "Module";
}

struct Symbol {
    std::string name;
    support::SharedText uri;  // the declaring document's
    std::optional<std::string> detail;
    Range range;            // the whole declaring node
    Range selection_range;  // the name node
    std::optional<Range> scope;  // where a variable or parameter is visible
    SymbolKind kind = SymbolKind::Variable;
    bool operator==(const Symbol&) const = default;
};

// A function, method, class or trait as the call and type hierarchies show it, copied from its
// symbol without the scope.
struct HierarchyItem {
    std::string name;
    std::string uri;
    std::optional<std::string> detail;
    Range range;
    Range selection_range;
    SymbolKind kind = SymbolKind::Function;
    bool operator==(const HierarchyItem&) const = default;
};
using CallHierarchyItem = HierarchyItem;
using TypeHierarchyItem = HierarchyItem;

HierarchyItem hierarchy_item(const Symbol& symbol);

// Debug output ("3:4-3:9", "[vesk-syntax parse-error Error 0:0-0:1] message"), used by test
// failure messages.
std::ostream& operator<<(std::ostream& out, const Position& position);
std::ostream& operator<<(std::ostream& out, const Range& range);
std::ostream& operator<<(std::ostream& out, const Location& location);
std::ostream& operator<<(std::ostream& out, const Diagnostic& diagnostic);
std::ostream& operator<<(std::ostream& out, const Symbol& symbol);

}  // namespace vesk::analysis
