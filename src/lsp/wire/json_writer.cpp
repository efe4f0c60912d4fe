#include "lsp/wire/json_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "support/utf8.hpp"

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

void append_escape(JsonText& out, unsigned char byte) {
    switch (byte) {
        case '"': out.append("\\\""); return;
        case '\\': out.append("\\\\"); return;
        case '\b': out.append("\\b"); return;
        case '\f': out.append("\\f"); return;
        case '\n': out.append("\\n"); return;
        case '\r': out.append("\\r"); return;
        case '\t': out.append("\\t"); return;
        default: break;
    }
    constexpr std::string_view hex = "0123456789abcdef";
    const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
    out.append({escaped, sizeof escaped});
}

// Of a word of eight bytes, flags (in its high bit) the first byte that is not plain, and possibly
// bytes after it, but none before it: the subtractions borrow only from a byte that is flagged.
constexpr std::uint64_t not_plain_bytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101U;
    constexpr std::uint64_t high_bits = 0x8080808080808080U;
    const std::uint64_t control = word - ones * 0x20;          // below 0x20
    const std::uint64_t quote = (word ^ (ones * '"')) - ones;    // a quotation mark
    const std::uint64_t backslash = (word ^ (ones * '\\')) - ones;  // a backslash
    return (control | quote | backslash | word) & high_bits;      // or 0x80 and above
}

// The end of the run of plain bytes starting at `i`: eight bytes at a time, then one by one.
std::size_t plain_run_end(std::string_view text, std::size_t i) {
    if constexpr (std::endian::native == std::endian::little) {
        while (text.size() - i >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, 8);
            if (const std::uint64_t flagged = not_plain_bytes(word)) return i + std::countr_zero(flagged) / 8;
            i += 8;
        }
    }
    while (i < text.size() && byte_classes[static_cast<unsigned char>(text[i])] == ByteClass::plain) ++i;
    return i;
}

}  // namespace

void JsonWriter::append_escaped(std::string_view text) {
    JsonText& out = out_;
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of plain bytes go in with one append.
        const std::size_t run = plain_run_end(text, i);
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            if (i == text.size()) break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte_classes[byte] == ByteClass::escape) {
            append_escape(out, byte);
            ++i;
            continue;
        }
        // Each maximal invalid sequence becomes one U+FFFD.
        const support::Utf8Step step = support::decode_utf8(text, i);
        out.append(step.valid ? text.substr(i, step.length) : replacement_character);
        i += step.length;
    }
}

bool JsonWriter::append_plain(char before, std::string_view text, std::string_view after) {
    if (plain_run_end(text, 0) != text.size()) return false;
    const bool comma = needs_comma_;
    char* at = out_.extend(comma + 1 + text.size() + after.size());
    if (comma) *at++ = ',';
    *at++ = before;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
    for (const char c : after) *at++ = c;
    return true;
}

void JsonWriter::key(std::string_view name) {
    if (!append_plain('"', name, "\":")) {
        separate();
        out_.push_back('"');
        append_escaped(name);
        out_.append("\":");
    }
    needs_comma_ = false;
}

void JsonWriter::string(std::string_view text) {
    if (!append_plain('"', text, "\"")) {
        separate();
        out_.push_back('"');
        append_escaped(text);
        out_.push_back('"');
    }
    needs_comma_ = true;
}

void JsonWriter::null() { raw_value("null"); }

void JsonWriter::boolean(bool value) { raw_value(value ? "true" : "false"); }

void JsonWriter::number(std::int64_t value) {
    char digits[24];
    raw_value({digits, std::to_chars(digits, digits + sizeof digits, value).ptr});
}

void JsonWriter::number(std::uint64_t value) {
    char digits[24];
    raw_value({digits, std::to_chars(digits, digits + sizeof digits, value).ptr});
}

void JsonWriter::raw_value(std::string_view json_text) {
    separate();
    out_.append(json_text);
    needs_comma_ = true;
}

namespace {

#if defined(__linux__)
// Texts this large get a mapping of their own, in steps of the huge page size.
constexpr std::size_t mapping_threshold = std::size_t{4} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;
#endif

}  // namespace

void JsonText::grow(std::size_t capacity) {
    std::size_t wanted = std::max({capacity, capacity_ * 2, std::size_t{256}});
#if defined(__linux__)
    if (wanted >= mapping_threshold) {
        wanted = (wanted + huge_page - 1) / huge_page * huge_page;
        void* moved = nullptr;
        if (mapped_) {
            // The pages move with their contents: nothing is copied.
            moved = ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
        } else {
            moved = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (moved != MAP_FAILED && size_ > 0) std::memcpy(moved, data_, size_);
        }
        if (moved == MAP_FAILED) throw std::bad_alloc();
        // Only advice: without huge pages the mapping works the same, one small page at a time.
        ::madvise(moved, wanted, MADV_HUGEPAGE);
        if (!mapped_) std::free(data_);
        data_ = static_cast<char*>(moved);
        capacity_ = wanted;
        mapped_ = true;
        return;
    }
#endif
    void* grown = std::realloc(data_, wanted);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = wanted;
}

void JsonText::release() noexcept {
#if defined(__linux__)
    if (mapped_) {
        ::munmap(data_, capacity_);
        return;
    }
#endif
    std::free(data_);
}

}  // namespace vesk::lsp
