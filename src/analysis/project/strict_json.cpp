#include "analysis/project/strict_json.hpp"

namespace vesk::analysis {

std::optional<nlohmann::json> parse_strict_json(std::string_view text) {
    // A NUL byte can appear neither between tokens nor raw inside a string.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    // The library skips a UTF-8 byte-order mark; the JSON grammar does not allow one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                                 /*ignore_comments=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace vesk::analysis
