// The Unicode White_Space property over UTF-8 text.
#pragma once

#include <string_view>

namespace vesk::support {

// The characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t scalar);

// `text` without leading and trailing White_Space characters. Invalid bytes are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

bool contains_unicode_white_space(std::string_view text);

}  // namespace vesk::support
