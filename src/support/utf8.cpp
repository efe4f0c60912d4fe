/*
 * Decodes, validates, re-encodes and counts UTF-8. decode_utf8 is the single decoder:
 * is_valid_utf8, utf8_lossy and unicode_scalar_count all step through text by its reported length,
 * so they agree on where each valid or invalid sequence starts and ends. append_utf8 goes the
 * other way, from a scalar to bytes.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vesk::support {

Utf8Step decode_utf8(std::string_view text, std::size_t offset) {
    const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte_at(offset);
    if (lead < 0x80U) {
        // ASCII needs no continuation bytes and is always valid.
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t scalar = 0;
    // The range allowed for the second byte rules out overlong forms, surrogates and values
    // above U+10FFFF at the earliest possible byte.
    unsigned char second_low = 0x80U;
    unsigned char second_high = 0xBFU;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above could only start
    // values past U+10FFFF. Those leads, like stray continuation bytes, fall to the invalid branch
    // with length 1.
    if (lead >= 0xC2U && lead <= 0xDFU) {
        length = 2;
        scalar = lead & 0x1FU;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        length = 3;
        scalar = lead & 0x0FU;
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
        // surrogate.
        if (lead == 0xE0U) second_low = 0xA0U;
        if (lead == 0xEDU) second_high = 0x9FU;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        length = 4;
        scalar = lead & 0x07U;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would exceed
        // U+10FFFF.
        if (lead == 0xF0U) second_low = 0x90U;
        if (lead == 0xF4U) second_high = 0x8FU;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (offset + i >= text.size()) {
            // Length i covers the lead and the continuation bytes accepted so far, the maximal
            // prefix. "\xE2\x82" at the end of the text returns length 2, which utf8_lossy turns
            // into one U+FFFD.
            return {0, i, false};
        }
        const unsigned char byte = byte_at(offset + i);
        const bool in_range = i == 1 ? (byte >= second_low && byte <= second_high) : is_utf8_continuation(byte);
        if (!in_range) {
            return {0, i, false};
        }
        // Each continuation byte adds six bits: for "\xC3\xA9", 0x03 << 6 | 0x29 = 0xE9.
        scalar = (scalar << 6U) | (byte & 0x3FU);
    }
    return {scalar, length, true};
}

void append_utf8(std::string& out, char32_t scalar) {
    const auto byte = [&out](std::uint32_t value) { out += static_cast<char>(value); };
    const auto c = static_cast<std::uint32_t>(scalar);
    if (c < 0x80U) {
        byte(c);
    } else if (c < 0x800U) {
        byte(0xC0U | (c >> 6U));
        byte(0x80U | (c & 0x3FU));
    } else if (c < 0x10000U) {
        byte(0xE0U | (c >> 12U));
        byte(0x80U | ((c >> 6U) & 0x3FU));
        byte(0x80U | (c & 0x3FU));
    } else {
        byte(0xF0U | (c >> 18U));
        byte(0x80U | ((c >> 12U) & 0x3FU));
        byte(0x80U | ((c >> 6U) & 0x3FU));
        byte(0x80U | (c & 0x3FU));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Runs of ASCII, eight bytes at a time.
        constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
        while (i + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & high_bits) != 0) {
                break;
            }
            i += 8;
        }
        // Single ASCII bytes left before a non-ASCII one are taken here, so the word loop can
        // resume straight after.
        if (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80U) {
            ++i;
            continue;
        }
        // Reached when the word loop consumed the text exactly.
        if (i >= bytes.size()) {
            break;
        }
        const Utf8Step step = decode_utf8(bytes, i);
        if (!step.valid) {
            return false;
        }
        i += step.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = decode_utf8(bytes, i);
        if (step.valid) {
            // Valid sequences are copied as their original bytes, not re-encoded.
            out.append(bytes.substr(i, step.length));
        } else {
            // One U+FFFD per invalid step, so "\xE2\x82A" becomes U+FFFD followed by "A".
            out.append("\xEF\xBF\xBD");
        }
        i += step.length;
    }
    return out;
}

std::size_t unicode_scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        // Every step has length at least 1, so the loop always advances and ends.
        i += decode_utf8(text, i).length;
    }
    return count;
}

}  // namespace vesk::support
