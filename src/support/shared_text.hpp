// An immutable string that many records hold at once (a document's URI in each of its symbols):
// copies share one allocation instead of each owning the characters.
#pragma once

#include <compare>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::support {

// A default-constructed SharedText holds no allocation and reads as the empty string, so it equals
// one built from "" under every comparison below.
class SharedText {
public:
    SharedText() = default;
    // Implicit so that strings, string views and C strings convert where a SharedText is expected.
    // Each such conversion makes a new allocation, and only copies of a SharedText share one.
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}  // NOLINT
    SharedText(std::string_view text) : SharedText(std::string(text)) {}                          // NOLINT
    SharedText(const char* text) : SharedText(std::string(text)) {}                               // NOLINT

    // A null text_ reads through the static empty string, so no accessor dereferences a null
    // pointer. Otherwise the reference is valid while a SharedText holding that allocation lives.
    [[nodiscard]] const std::string& str() const { return text_ ? *text_ : empty(); }
    operator const std::string&() const { return str(); }  // NOLINT
    operator std::string_view() const { return str(); }     // NOLINT

    [[nodiscard]] const char* c_str() const { return str().c_str(); }
    [[nodiscard]] const char* data() const { return str().data(); }
    [[nodiscard]] std::size_t size() const { return str().size(); }
    [[nodiscard]] bool empty_text() const { return str().empty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        // Pointer equality is a shortcut for copies of one allocation; texts built separately
        // still compare by content.
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    // Ordering is by content only, consistent with the content-based equality above.
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) { return a.str() <=> b.str(); }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) {
        return std::string_view(a.str()) <=> b;
    }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }
    friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }

private:
    static const std::string& empty() {
        // A function-local static, initialised once and thread-safely on first use, shared by
        // every empty SharedText.
        static const std::string nothing;
        return nothing;
    }
    std::shared_ptr<const std::string> text_;
};

}  // namespace vesk::support
