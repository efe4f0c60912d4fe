// How deeply a JSON text nests its arrays and objects, found without parsing it. A reader checks
// this before building a value, so that no value deeper than a fixed limit is ever built: copying,
// comparing and printing a value recurse once per level, and a deep enough one would exhaust the
// call stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace vesk::support {

// The deepest nesting of arrays and objects any JSON reader of ours accepts.
inline constexpr std::size_t max_json_nesting = 512;

// Whether `text`, read as JSON, opens more than `limit` arrays or objects inside one another.
// Brackets inside strings do not count. A text that is not JSON gets an answer too, only without
// meaning: its parse fails anyway.
bool json_nesting_exceeds(std::string_view text, std::size_t limit = max_json_nesting);

}  // namespace vesk::support
