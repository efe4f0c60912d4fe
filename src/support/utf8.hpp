// UTF-8 decoding: one sequence at a time, validity, lossy conversion and counting. The one
// definition of well-formed UTF-8 for every layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::support {

// One decoded UTF-8 sequence: the scalar value and the bytes it took. An invalid sequence has
// `valid == false` and `length` is the maximal prefix that could have started a valid sequence
// (at least one byte), so that each such prefix becomes one replacement character.
struct Utf8Step {
    char32_t scalar = 0;
    std::size_t length = 1;
    bool valid = false;
};

// Decodes the sequence at `offset`, which must be below the text's size.
Utf8Step decode_utf8(std::string_view text, std::size_t offset);

constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// Length in bytes of the sequence a lead byte announces (1 for ASCII and stray bytes). Enough to
// step through text already known to be well-formed.
constexpr std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0x80U) return 1;
    if ((lead & 0xE0U) == 0xC0U) return 2;
    if ((lead & 0xF0U) == 0xE0U) return 3;
    if ((lead & 0xF8U) == 0xF0U) return 4;
    return 1;
}

// UTF-16 code units of the character that starts with `lead`: two for the four-byte sequences
// (outside the Basic Multilingual Plane), one otherwise.
constexpr std::uint32_t utf16_units_of_lead(unsigned char lead) { return lead >= 0xF0U ? 2U : 1U; }

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t scalar);

// Whether `bytes` is well-formed UTF-8: no stray or truncated sequences, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as valid UTF-8: every maximal invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Number of Unicode scalar values; every invalid sequence counts as one.
std::size_t unicode_scalar_count(std::string_view text);

}  // namespace vesk::support
