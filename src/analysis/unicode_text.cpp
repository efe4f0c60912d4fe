/*
 * Decodes UTF-8 one sequence at a time and builds trimming, white-space search, scalar counting
 * and lossy conversion on it. Each loop advances by a step's length, which is at least one byte,
 * so every loop ends even on invalid input. Invalid sequences are never taken for white space.
 */
#include "analysis/unicode_text.hpp"

#include <algorithm>

namespace vesk::analysis {

namespace {

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

}  // namespace

// offset must be below text.size(), since byte_at does not check; each caller here only calls
// while that holds.
Utf8Step decode_utf8(std::string_view text, std::size_t offset) {
    const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte_at(offset);
    if (lead < 0x80U) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t scalar = 0;
    // The range allowed for the second byte rules out overlong forms, surrogates and values
    // above U+10FFFF at the earliest possible byte.
    unsigned char second_low = 0x80U;
    unsigned char second_high = 0xBFU;
    // C0, C1 and F5 through FF never lead a valid sequence, so they fall to the invalid branch
    // with length 1.
    if (lead >= 0xC2U && lead <= 0xDFU) {
        length = 2;
        scalar = lead & 0x1FU;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        length = 3;
        scalar = lead & 0x0FU;
        // E0 followed by a byte below A0 would be overlong; ED followed by a byte above 9F would
        // encode a surrogate.
        if (lead == 0xE0U) second_low = 0xA0U;
        if (lead == 0xEDU) second_high = 0x9FU;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        length = 4;
        scalar = lead & 0x07U;
        // F0 followed by a byte below 90 would be overlong; F4 followed by a byte above 8F would
        // exceed U+10FFFF.
        if (lead == 0xF0U) second_low = 0x90U;
        if (lead == 0xF4U) second_high = 0x8FU;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A truncated sequence keeps the bytes seen so far: E2 82 at the end of the text is one
        // invalid step of length 2.
        if (offset + i >= text.size()) {
            return {0, i, false};
        }
        const unsigned char byte = byte_at(offset + i);
        const bool in_range = i == 1 ? (byte >= second_low && byte <= second_high) : is_continuation(byte);
        // The offending byte is not counted in length, so it starts the next step: E2 41 gives an
        // invalid step of length 1, then A.
        if (!in_range) {
            return {0, i, false};
        }
        // Each continuation byte adds six bits: E2 82 AC gives ((2 << 6) | 0x02) << 6 | 0x2C =
        // 0x20AC.
        scalar = (scalar << 6U) | (byte & 0x3FU);
    }
    return {scalar, length, true};
}

bool is_unicode_white_space(char32_t scalar) {
    switch (scalar) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return scalar >= 0x2000 && scalar <= 0x200A;
    }
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Step step = decode_utf8(text, begin);
        // Trimming stops at the first invalid sequence, which is kept.
        if (!step.valid || !is_unicode_white_space(step.scalar)) break;
        begin += step.length;
    }
    // Walk forward once more, remembering where the last non-space character ended.
    std::size_t end = begin;
    // end starts at begin, so an all-space text gives an empty view.
    for (std::size_t i = begin; i < text.size();) {
        const Utf8Step step = decode_utf8(text, i);
        i += step.length;
        if (!step.valid || !is_unicode_white_space(step.scalar)) end = i;
    }
    return text.substr(begin, end - begin);
}

bool contains_unicode_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8(text, i);
        if (step.valid && is_unicode_white_space(step.scalar)) return true;
        i += step.length;
    }
    return false;
}

std::size_t unicode_scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        i += decode_utf8(text, i).length;
    }
    return count;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Only A-Z are folded; bytes above 0x7F must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
        return lower(x) == lower(y);
    });
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = decode_utf8(bytes, i);
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else {
            // One replacement character per invalid step, so a truncated E2 82 becomes one
            // replacement character, not two.
            out.append("\xEF\xBF\xBD");
        }
        i += step.length;
    }
    return out;
}

}  // namespace vesk::analysis
