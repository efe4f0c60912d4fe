// Small Unicode helpers over UTF-8 text: decoding, White_Space trimming, scalar counting and
// lossy conversion of byte strings (such as file names) into valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::analysis {

// One decoded UTF-8 sequence: the scalar value and the bytes it took. An invalid sequence has
// `valid == false` and `length` is the maximal prefix that could have started a valid sequence
// (at least one byte), so that each such prefix becomes one replacement character.
struct Utf8Step {
    char32_t scalar = 0;
    std::size_t length = 1;
    bool valid = false;
};

Utf8Step decode_utf8(std::string_view text, std::size_t offset);

// The characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t scalar);

// `text` without leading and trailing White_Space characters. Invalid bytes are never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

bool contains_unicode_white_space(std::string_view text);

// Number of Unicode scalar values; every invalid sequence counts as one.
std::size_t unicode_scalar_count(std::string_view text);

// Equal when ASCII letters are compared without case (URI schemes and host names).
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// `bytes` as valid UTF-8: every invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vesk::analysis
