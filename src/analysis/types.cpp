/*
 * Debug stream output for the analysis records, and the copy from a symbol to a hierarchy item.
 */
#include "analysis/types.hpp"

#include <ostream>

namespace vesk::analysis {

std::ostream& operator<<(std::ostream& out, const Position& position) {
    return out << position.line << ':' << position.character;
}

std::ostream& operator<<(std::ostream& out, const Range& range) { return out << range.start << '-' << range.end; }

std::ostream& operator<<(std::ostream& out, const Location& location) {
    return out << location.uri << '@' << location.range;
}

std::ostream& operator<<(std::ostream& out, const Diagnostic& diagnostic) {
    return out << '[' << diagnostic.source << ' ' << diagnostic.code << ' ' << severity_name(diagnostic.severity)
               << ' ' << diagnostic.range << "] " << diagnostic.message;
}

// An absent detail prints as empty parentheses and an absent scope as (none), so every symbol
// prints in one fixed shape.
std::ostream& operator<<(std::ostream& out, const Symbol& symbol) {
    out << symbol_kind_name(symbol.kind) << ' ' << symbol.name << " (" << symbol.detail.value_or("") << ") at "
        << symbol.selection_range << " in " << symbol.range << " scope ";
    if (symbol.scope) {
        out << *symbol.scope;
    } else {
        out << "(none)";
    }
    return out;
}

// Copies every field except scope, in HierarchyItem's member order, with the SharedText uri turned
// into a std::string.
HierarchyItem hierarchy_item(const Symbol& symbol) {
    return HierarchyItem{symbol.name, symbol.uri, symbol.detail, symbol.range, symbol.selection_range, symbol.kind};
}

}  // namespace vesk::analysis
