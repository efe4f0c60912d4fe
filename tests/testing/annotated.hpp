// Annotated source fixtures for tests: markers in the text give cursor positions and expected
// ranges, in editor units (zero-based line, UTF-16 column).
//
//   ^            a point               $name^        a named point
//   [[ ... ]]    a range               $name[[ ... ]] a named range (ranges may nest)
//
// The markers are removed from the text. `^` and `[[` are always markers; `]]` is a marker only
// while a range is open, and `$` is one only when a name and `^` or `[[` follow it, so `${x}` and
// `a[b[1]]` stay text. Malformed annotations throw std::invalid_argument.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::testing {

struct Annotated {
    std::string text;  // without the markers
    std::vector<analysis::Position> points;  // unnamed points in text order
    std::vector<analysis::Range> ranges;     // unnamed ranges ordered by their opening marker
    std::map<std::string, analysis::Position, std::less<>> named_points;
    std::map<std::string, std::vector<analysis::Range>, std::less<>> named_ranges;

    // The single unnamed point or range; throws unless there is exactly one.
    [[nodiscard]] analysis::Position point() const;
    [[nodiscard]] analysis::Range range() const;
    [[nodiscard]] analysis::Position point(std::string_view name) const;
    [[nodiscard]] analysis::Range range(std::string_view name) const;
    [[nodiscard]] const std::vector<analysis::Range>& ranges_named(std::string_view name) const;
};

Annotated parse_annotated(std::string_view annotated);

}  // namespace vesk::testing
