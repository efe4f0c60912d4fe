/*
 * Classifies Unicode scalars and UTF-8 text as identifier characters and folds case, with ASCII on
 * a fast path and ICU general categories or case folding for the rest. The byte-offset helpers
 * return a character's UTF-8 length, or 0, so callers can step forwards or backwards through text.
 */
#include "support/identifier_text.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "support/utf8.hpp"

namespace vesk::support {
namespace {

constexpr bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_letter(char32_t scalar) {
    if (scalar < 0x80) return is_ascii_letter(scalar);
    // Every letter category counts, including modifier and other letters.
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_L_MASK) != 0;
}

bool is_number(char32_t scalar) {
    if (scalar < 0x80) return scalar >= '0' && scalar <= '9';
    // Every number category counts, not only decimal digits.
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_N_MASK) != 0;
}

}  // namespace

bool is_identifier_character(char32_t scalar) { return scalar == '_' || is_letter(scalar) || is_number(scalar); }

bool is_identifier_start(char32_t scalar) { return scalar == '_' || is_letter(scalar); }

std::size_t identifier_character_at(std::string_view text, std::size_t byte) {
    if (byte >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[byte]);
    // An ASCII byte is its own scalar; a byte from 0x80 up is decoded, and an invalid sequence
    // gives 0.
    if (lead < 0x80U) return is_identifier_character(lead) ? 1 : 0;
    const Utf8Step step = decode_utf8(text, byte);
    return step.valid && is_identifier_character(step.scalar) ? step.length : 0;
}

std::size_t identifier_character_before(std::string_view text, std::size_t byte) {
    if (byte == 0 || byte > text.size()) return 0;
    const auto last = static_cast<unsigned char>(text[byte - 1]);
    if (last < 0x80U) return is_identifier_character(last) ? 1 : 0;
    // Back over at most three continuation bytes to the lead byte.
    std::size_t start = byte - 1;
    while (start > 0 && byte - start < 4 && is_utf8_continuation(static_cast<unsigned char>(text[start]))) --start;
    // Example: for "é" (C3 A9) at byte 2 the scan stops at the lead at 0, which decodes to length
    // 2 ending at 2; a bad lead or a length not ending at `byte` gives 0.
    const Utf8Step step = decode_utf8(text, start);
    if (!step.valid || start + step.length != byte) return 0;
    return is_identifier_character(step.scalar) ? step.length : 0;
}

bool is_identifier(std::string_view text) {
    if (text.empty()) return false;
    // A leading digit fails here; later characters are checked by length, so invalid UTF-8 also
    // fails.
    const Utf8Step first = decode_utf8(text, 0);
    if (!first.valid || !is_identifier_start(first.scalar)) return false;
    for (std::size_t at = first.length; at < text.size();) {
        const std::size_t length = identifier_character_at(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string fold_case(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80U) {
            folded += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead);
            ++at;
            continue;
        }
        const Utf8Step step = decode_utf8(text, at);
        if (!step.valid) {
            // Invalid bytes are copied unchanged.
            folded.append(text.substr(at, step.length));
        } else {
            // Simple folding maps each scalar to exactly one, so the byte length may change but
            // the character count does not.
            append_utf8(folded, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(step.scalar), U_FOLD_CASE_DEFAULT)));
        }
        at += step.length;
    }
    return folded;
}

}  // namespace vesk::support
