// Parsing JSON texts that come from outside the server (files on disk, documents in the editor)
// exactly by the JSON grammar.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vesk::analysis {

// The value of `text` when the whole text is one JSON value with optional surrounding whitespace;
// absent otherwise. Unlike the JSON library on its own, this rejects a leading byte-order mark and
// any NUL byte (the library takes a NUL as the end of its input and ignores whatever follows).
// Comments are not allowed.
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

}  // namespace vesk::analysis
