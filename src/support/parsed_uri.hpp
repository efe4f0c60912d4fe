// A URI parsed by liburiparser, with its members freed when it goes out of scope.
#pragma once

#include <uriparser/Uri.h>

#include <string_view>

namespace vesk::support {

class ParsedUri {
public:
    // `text` must outlive the parsed URI: its parts point into it.
    explicit ParsedUri(std::string_view text) {
        const char* error_position = nullptr;
        ok_ = uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &error_position) == URI_SUCCESS;
    }
    ~ParsedUri() {
        if (ok_) uriFreeUriMembersA(&uri_);
    }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool ok() const { return ok_; }
    const UriUriA& get() const { return uri_; }

    // The text of one part; empty when the part is absent.
    static std::string_view part(const UriTextRangeA& range) {
        if (range.first == nullptr || range.afterLast == nullptr) return {};
        return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
    }

private:
    UriUriA uri_{};
    bool ok_ = false;
};

}  // namespace vesk::support
