#include "lsp/uri.hpp"

#include <string>

#include <uriparser/Uri.h>

namespace vesk::lsp {

namespace {

class ParsedUri {
public:
    explicit ParsedUri(std::string_view text) : text_(text) {
        const char* error_pos = nullptr;
        ok_ = uriParseSingleUriExA(&uri_, text_.data(), text_.data() + text_.size(), &error_pos) == URI_SUCCESS;
    }
    ~ParsedUri() {
        if (ok_) uriFreeUriMembersA(&uri_);
    }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool ok() const { return ok_; }
    const UriUriA& get() const { return uri_; }

private:
    std::string text_;
    UriUriA uri_{};
    bool ok_ = false;
};

bool has_scheme(const UriUriA& uri) { return uri.scheme.first != nullptr && uri.scheme.afterLast != uri.scheme.first; }

}  // namespace

bool is_valid_uri(std::string_view text) {
    ParsedUri uri(text);
    return uri.ok() && has_scheme(uri.get());
}

}  // namespace vesk::lsp
