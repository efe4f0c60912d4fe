/*
 * Turns test text marked with ^ points, [[...]] ranges and their $name-prefixed forms into plain
 * text plus the positions of each mark. Positions count lines and UTF-16 columns. parse_annotated
 * scans once, copying each byte that is not part of a marker and advancing a Position as it goes.
 * Ranges may nest: they are kept on a stack and each ]] closes the latest open one. Unnamed ranges
 * come back in opening order, named ones per name in closing order. The Annotated accessors then
 * return the single point or range expected, throwing invalid_argument when the count or the name
 * does not match.
 */
#include "testing/annotated.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vesk::testing {
namespace {

// Name bytes are ASCII only, so a '$' followed by a non-ASCII byte has an empty name and is copied
// as text.
bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct OpenRange {
    std::string name;  // empty for an unnamed range
    analysis::Position start;
    // Ranges close innermost first, so this records when the range opened, to restore opening
    // order at the end.
    std::size_t order = 0;
};

}  // namespace

Annotated parse_annotated(std::string_view annotated) {
    Annotated result;
    analysis::Position at;
    std::vector<OpenRange> open;
    std::vector<std::pair<std::size_t, analysis::Range>> unnamed;  // opening order, range
    std::size_t openings = 0;

    // A '\n' moves to column 0 of the next line. Continuation bytes (10xxxxxx) add nothing. A lead
    // byte of 0xF0 or more adds 2 for a surrogate pair, and every other byte adds 1. So in "a", a
    // four-byte character, then "b", the b sits at column 3.
    const auto copy_byte = [&](char c) {
        result.text.push_back(c);
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            ++at.line;
            at.character = 0;
        } else if ((byte & 0xC0U) != 0x80U) {
            at.character += byte >= 0xF0U ? 2 : 1;
        }
    };

    std::size_t i = 0;
    while (i < annotated.size()) {
        const std::string_view rest = annotated.substr(i);
        if (rest.starts_with("^")) {
            result.points.push_back(at);
            i += 1;
            continue;
        }
        if (rest.starts_with("[[")) {
            open.push_back(OpenRange{{}, at, openings++});
            i += 2;
            continue;
        }
        // A "]]" with no range open is copied as ordinary text.
        if (rest.starts_with("]]") && !open.empty()) {
            OpenRange closed = std::move(open.back());
            open.pop_back();
            const analysis::Range range{closed.start, at};
            if (closed.name.empty()) {
                unnamed.emplace_back(closed.order, range);
            } else {
                result.named_ranges[closed.name].push_back(range);
            }
            i += 2;
            continue;
        }
        // A '$name' is a marker only when ^ or [[ follows right after the name. Otherwise only the
        // '$' is copied here, and the name's bytes are copied as plain text on later turns.
        if (rest.starts_with("$")) {
            std::size_t end = 1;
            while (end < rest.size() && is_name_byte(rest[end])) {
                ++end;
            }
            const std::string name(rest.substr(1, end - 1));
            const std::string_view after = rest.substr(end);
            if (!name.empty() && after.starts_with("^")) {
                // emplace fails for a name already present, so named points must be unique,
                // whereas a named range may repeat.
                if (!result.named_points.emplace(name, at).second) {
                    throw std::invalid_argument("annotated text: point $" + name + " appears twice");
                }
                i += end + 1;
                continue;
            }
            if (!name.empty() && after.starts_with("[[")) {
                open.push_back(OpenRange{name, at, openings++});
                i += end + 2;
                continue;
            }
        }
        copy_byte(annotated[i]);
        ++i;
    }
    if (!open.empty()) {
        throw std::invalid_argument("annotated text: a range is not closed with ]]");
    }
    // Sorting by opening order puts an outer range before the ranges nested in it, though it
    // closed after them.
    std::sort(unnamed.begin(), unnamed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, range] : unnamed) {
        result.ranges.push_back(range);
    }
    return result;
}

analysis::Position Annotated::point() const {
    if (points.size() != 1) {
        throw std::invalid_argument("annotated text: expected exactly one ^, found " + std::to_string(points.size()));
    }
    return points.front();
}

analysis::Range Annotated::range() const {
    if (ranges.size() != 1) {
        throw std::invalid_argument("annotated text: expected exactly one [[...]], found " +
                                    std::to_string(ranges.size()));
    }
    return ranges.front();
}

analysis::Position Annotated::point(std::string_view name) const {
    const auto found = named_points.find(name);
    if (found == named_points.end()) {
        throw std::invalid_argument("annotated text: no point $" + std::string(name));
    }
    return found->second;
}

// ranges_named already throws for an unknown name; this adds the check that exactly one range
// carries it.
analysis::Range Annotated::range(std::string_view name) const {
    const auto& list = ranges_named(name);
    if (list.size() != 1) {
        throw std::invalid_argument("annotated text: expected one range $" + std::string(name));
    }
    return list.front();
}

const std::vector<analysis::Range>& Annotated::ranges_named(std::string_view name) const {
    const auto found = named_ranges.find(name);
    if (found == named_ranges.end()) {
        throw std::invalid_argument("annotated text: no range $" + std::string(name));
    }
    return found->second;
}

}  // namespace vesk::testing
