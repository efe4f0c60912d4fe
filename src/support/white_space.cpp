/*
 * Tests, trims and searches for Unicode white space in UTF-8 text. Each function decodes with
 * decode_utf8 and classifies each scalar with is_unicode_white_space, and an invalid sequence
 * never counts as white space.
 */
#include "support/white_space.hpp"

#include "support/utf8.hpp"

namespace vesk::support {

bool is_unicode_white_space(char32_t scalar) {
    switch (scalar) {
        case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
        case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // The eleven code points U+2000 through U+200A are tested as one range.
            return scalar >= 0x2000 && scalar <= 0x200A;
    }
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Step step = decode_utf8(text, begin);
        // An invalid sequence stops the leading trim, so stray bytes stay in the result.
        if (!step.valid || !is_unicode_white_space(step.scalar)) break;
        begin += step.length;
    }
    // Walk forward once more, remembering where the last non-space character ended.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        const Utf8Step step = decode_utf8(text, i);
        i += step.length;
        // end moves past every non-space or invalid step, so only the white space after the last
        // one is cut: " ab \n" gives begin 1 and end 3, "ab".
        if (!step.valid || !is_unicode_white_space(step.scalar)) end = i;
    }
    return text.substr(begin, end - begin);
}

bool contains_unicode_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8(text, i);
        // Invalid steps are skipped by their length and never match.
        if (step.valid && is_unicode_white_space(step.scalar)) return true;
        i += step.length;
    }
    return false;
}

}  // namespace vesk::support
