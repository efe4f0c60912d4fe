// Readable test output for the analysis records: GoogleTest finds these PrintTo overloads by
// argument-dependent lookup.
#pragma once

#include <optional>
#include <ostream>

#include "analysis/types.hpp"

namespace vesk::analysis {

// Prints as line:character.
inline void PrintTo(const Position& position, std::ostream* out) {
    *out << position.line << ':' << position.character;
}

// For example, 1:2-3:4.
inline void PrintTo(const Range& range, std::ostream* out) {
    PrintTo(range.start, out);
    *out << '-';
    PrintTo(range.end, out);
}

// An absent range prints as (none), so an empty optional stays visible in a failure message.
inline void PrintTo(const std::optional<Range>& range, std::ostream* out) {
    if (range) {
        PrintTo(*range, out);
    } else {
        *out << "(none)";
    }
}

// Prints as [source code severity range] message.
inline void PrintTo(const Diagnostic& diagnostic, std::ostream* out) {
    *out << '[' << diagnostic.source << ' ' << diagnostic.code << ' ' << severity_name(diagnostic.severity) << ' ';
    PrintTo(diagnostic.range, out);
    *out << "] " << diagnostic.message;
}

// A symbol without a detail prints empty parentheses. Its selection range comes first, then its
// range, then its scope.
inline void PrintTo(const Symbol& symbol, std::ostream* out) {
    *out << symbol_kind_name(symbol.kind) << ' ' << symbol.name << " (" << symbol.detail.value_or("") << ") at ";
    PrintTo(symbol.selection_range, out);
    *out << " in ";
    PrintTo(symbol.range, out);
    *out << " scope ";
    PrintTo(symbol.scope, out);
}

}  // namespace vesk::analysis
