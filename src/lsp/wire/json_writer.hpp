// A streaming JSON writer for large answers: objects, arrays, keys and scalars appended straight
// to one text, with no document tree in between.
//
// The text is what `json::dump` prints for the same values with the replacing error handler (the
// way the transport prints every message): no whitespace, `"`, `\` and control characters
// escaped (\b \f \n \r \t by name, the others as \u00xx), valid UTF-8 passed through, and each
// maximal invalid UTF-8 sequence replaced by U+FFFD, so that the text is always valid JSON. The
// writer does not sort keys: callers write members in name order to get the very bytes the tree
// would print (a tree's objects keep their members sorted).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstdint>
#include <cstring>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::lsp {

// The text a writer appends to. It starts on the heap; once it outgrows a few megabytes it moves
// to a mapping of its own that grows in place and asks for transparent huge pages: for an answer
// of tens of megabytes the page faults of fresh memory would otherwise cost more than the writing,
// and a contiguous string copies itself on every doubling.
class JsonText {
public:
    JsonText() = default;
    explicit JsonText(std::string_view text) { append(text); }
    JsonText(JsonText&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          mapped_(std::exchange(other.mapped_, false)) {}
    JsonText& operator=(JsonText&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            mapped_ = std::exchange(other.mapped_, false);
        }
        return *this;
    }
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;
    ~JsonText() { release(); }

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void append(std::string_view text) {
        if (text.empty()) return;
        if (capacity_ - size_ < text.size()) grow(size_ + text.size());
        std::memcpy(data_ + size_, text.data(), text.size());
        size_ += text.size();
    }
    void push_back(char c) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = c;
    }
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) grow(capacity);
    }
    // Makes the text `count` bytes longer and returns where they start, for the caller to fill.
    char* extend(std::size_t count) {
        if (capacity_ - size_ < count) grow(size_ + count);
        char* at = data_ + size_;
        size_ += count;
        return at;
    }

private:
    // Room for at least `capacity` bytes, keeping the text; throws std::bad_alloc when there is none.
    void grow(std::size_t capacity);
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;  // a mapping of its own rather than heap memory
};

class JsonWriter {
public:
    JsonWriter() = default;

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // The key of the next member; its value follows with any of the value calls.
    void key(std::string_view name);

    void string(std::string_view text);
    void null();
    void boolean(bool value);
    void number(std::int64_t value);
    void number(std::uint64_t value);
    template <std::integral Int>
        requires(!std::same_as<Int, bool>)
    void number(Int value) {
        if constexpr (std::is_signed_v<Int>) {
            number(static_cast<std::int64_t>(value));
        } else {
            number(static_cast<std::uint64_t>(value));
        }
    }

    // A text already written as one JSON value (by another writer), taken as it is.
    void raw_value(std::string_view json_text);

    // Space for about `bytes` more of text, when the caller can tell.
    void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

    std::string_view text() const { return out_.view(); }
    JsonText take() { return std::move(out_); }

private:
    void separate() {
        if (needs_comma_) out_.push_back(',');
    }
    void open(char bracket) {
        separate();
        out_.push_back(bracket);
        needs_comma_ = false;
    }
    void close(char bracket) {
        out_.push_back(bracket);
        needs_comma_ = true;
    }
    void append_escaped(std::string_view text);
    // Appends `before`, the text and `after` in one step when the text needs no escaping (as member
    // names and most values do); false, with nothing appended, otherwise.
    bool append_plain(char before, std::string_view text, std::string_view after);

    JsonText out_;
    // Whether a value was written at this level since its bracket opened (a key resets it, since
    // its value follows without a comma).
    bool needs_comma_ = false;
};

// Scalars and containers of anything that writes itself, chosen by overload like `to_json`.
inline void write_json(JsonWriter& writer, std::string_view text) { writer.string(text); }
inline void write_json(JsonWriter& writer, const char* text) { writer.string(text); }
inline void write_json(JsonWriter& writer, const std::string& text) { writer.string(text); }
inline void write_json(JsonWriter& writer, bool value) { writer.boolean(value); }
inline void write_json(JsonWriter& writer, std::nullptr_t) { writer.null(); }
template <std::integral Int>
    requires(!std::same_as<Int, bool>)
void write_json(JsonWriter& writer, Int value) {
    writer.number(value);
}

// Trees are printed by the tree (and anything that only converts to one is no writer's value).
void write_json(JsonWriter& writer, const nlohmann::json& value) = delete;

template <typename T>
concept WritesJson = requires(JsonWriter& writer, const T& value) { write_json(writer, value); };

template <WritesJson T>
void write_json(JsonWriter& writer, const std::vector<T>& values) {
    writer.begin_array();
    for (const T& value : values) write_json(writer, value);
    writer.end_array();
}

// An absent value is null.
template <WritesJson T>
void write_json(JsonWriter& writer, const std::optional<T>& value) {
    if (value) {
        write_json(writer, *value);
    } else {
        writer.null();
    }
}

// A member: the key, then the value.
template <WritesJson T>
void write_member(JsonWriter& writer, std::string_view key, const T& value) {
    writer.key(key);
    write_json(writer, value);
}

}  // namespace vesk::lsp
