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
    UriUriA& get() { return uri_; }

private:
    std::string text_;
    UriUriA uri_{};
    bool ok_ = false;
};

std::string_view range_text(const UriTextRangeA& range) {
    if (range.first == nullptr || range.afterLast == nullptr) return {};
    return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

bool has_scheme(const UriUriA& uri) { return uri.scheme.first != nullptr && uri.scheme.afterLast != uri.scheme.first; }

}  // namespace

bool is_valid_uri(std::string_view text) {
    ParsedUri uri(text);
    return uri.ok() && has_scheme(uri.get());
}

std::optional<std::filesystem::path> uri_to_path(std::string_view text) {
    ParsedUri parsed(text);
    if (!parsed.ok()) return std::nullopt;
    UriUriA& uri = parsed.get();
    if (!has_scheme(uri)) return std::nullopt;

    const bool has_authority = uri.hostText.first != nullptr;
    if (has_authority) {
        std::string_view host = range_text(uri.hostText);
        if (!host.empty() && host != "localhost") return std::nullopt;
    } else if (uri.absolutePath != URI_TRUE) {
        return std::nullopt;  // opaque, such as untitled:Untitled-1
    }
    // Dot segments are resolved as a URL parser would.
    uriNormalizeSyntaxExA(&uri, URI_NORMALIZE_PATH);

    std::string path;
    for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
        std::string piece(range_text(segment->text));
        if (!piece.empty()) {
            const char* end = uriUnescapeInPlaceExA(piece.data(), URI_FALSE, URI_BR_DONT_TOUCH);
            piece.resize(static_cast<std::size_t>(end - piece.data()));
        }
        path += '/';
        path += piece;
    }
    if (path.empty()) path = "/";
    return std::filesystem::path(path);
}

}  // namespace vesk::lsp
