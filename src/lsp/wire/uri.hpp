// URIs as the server meets them in protocol messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lsp/wire/json_writer.hpp"
#include "lsp/wire/object_mapper.hpp"
#include "support/file_uri.hpp"

namespace vesk::lsp {

// The file path of a URI with a hierarchical path and no host other than localhost; the scheme
// plays no part. Opaque URIs (untitled buffers) and other hosts have none.
using support::uri_to_path;

// Whether the text parses as an absolute URI (with a scheme). Texts the client sends are checked
// once, when they are read into a `Uri`; this is for texts of other origins on their way out.
bool is_valid_uri(std::string_view uri);

// A URI the client sent, checked to parse as an absolute URI when the params were read, and kept
// as the exact text sent (documents are identified by that text).
class Uri {
public:
    Uri() = default;  // empty: only a place for `read` to fill
    static std::optional<Uri> parse(std::string text) {
        if (!is_valid_uri(text)) return std::nullopt;
        Uri uri;
        uri.text_ = std::move(text);
        return uri;
    }

    const std::string& text() const { return text_; }
    operator const std::string&() const { return text_; }
    operator std::string_view() const { return text_; }
    bool operator==(const Uri&) const = default;
    friend bool operator==(const Uri& uri, std::string_view text) { return uri.text_ == text; }

private:
    std::string text_;
};

// A string member that must parse as an absolute URI.
bool read(const json& value, Uri& out, const JsonPath& path);

inline void write_json(JsonWriter& writer, const Uri& uri) { writer.string(uri.text()); }
inline void to_json(json& out, const Uri& uri) { out = uri.text(); }

}  // namespace vesk::lsp
