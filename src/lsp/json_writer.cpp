#include "lsp/json_writer.hpp"

#include <array>
#include <charconv>

namespace vesk::lsp {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// What a byte asks of the escaping loop: nothing (copied in a run), an escape, or a look at the
// UTF-8 sequence it starts.
enum class ByteClass : std::uint8_t { plain, escape, multibyte };

constexpr std::array<ByteClass, 256> byte_classes = [] {
    std::array<ByteClass, 256> classes{};
    for (int byte = 0; byte < 0x20; ++byte) classes[byte] = ByteClass::escape;
    classes['"'] = ByteClass::escape;
    classes['\\'] = ByteClass::escape;
    for (int byte = 0x80; byte < 0x100; ++byte) classes[byte] = ByteClass::multibyte;
    return classes;
}();

void append_escape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    constexpr std::string_view hex = "0123456789abcdef";
    const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
    out.append(escaped, sizeof escaped);
}

// The length of the well-formed UTF-8 sequence at the start of `text` (whose first byte is not
// ASCII), or, when it is not well formed, 0 with `invalid` set to the bytes that make up its
// maximal ill-formed prefix (at least 1): the bytes one U+FFFD replaces.
std::size_t utf8_sequence(std::string_view text, std::size_t& invalid) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
        if (lead == 0xED) second_high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;   // no overlong forms
        if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
    } else {
        invalid = 1;  // a continuation byte or a byte that never starts a sequence
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char low = i == 1 ? second_low : 0x80;
        const unsigned char high = i == 1 ? second_high : 0xBF;
        if (i >= text.size() || at(i) < low || at(i) > high) {
            invalid = i;
            return 0;
        }
    }
    return length;
}

}  // namespace

void append_json_string_contents(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of plain bytes go in with one append.
        std::size_t run = i;
        while (run < text.size() && byte_classes[static_cast<unsigned char>(text[run])] == ByteClass::plain) ++run;
        if (run > i) {
            out.append(text.data() + i, run - i);
            i = run;
            if (i == text.size()) break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte_classes[byte] == ByteClass::escape) {
            append_escape(out, byte);
            ++i;
            continue;
        }
        std::size_t invalid = 0;
        if (const std::size_t length = utf8_sequence(text.substr(i), invalid)) {
            out.append(text.data() + i, length);
            i += length;
        } else {
            out += replacement_character;
            i += invalid;
        }
    }
}

void JsonWriter::key(std::string_view name) {
    separate();
    out_.push_back('"');
    append_json_string_contents(out_, name);
    out_ += "\":";
    needs_comma_ = false;
}

void JsonWriter::string(std::string_view text) {
    separate();
    out_.push_back('"');
    append_json_string_contents(out_, text);
    out_.push_back('"');
    needs_comma_ = true;
}

void JsonWriter::null() {
    separate();
    out_ += "null";
    needs_comma_ = true;
}

void JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    needs_comma_ = true;
}

void JsonWriter::number(std::int64_t value) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    needs_comma_ = true;
}

void JsonWriter::number(std::uint64_t value) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    needs_comma_ = true;
}

void JsonWriter::raw_value(std::string_view json_text) {
    separate();
    out_ += json_text;
    needs_comma_ = true;
}

}  // namespace vesk::lsp
