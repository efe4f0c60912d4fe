// File URIs as the server meets them in protocol messages.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk::lsp {

// The file path of a URI: when it has a hierarchical path ("/" right after the scheme or the
// authority) and no host other than localhost. Each path segment is percent-decoded to bytes.
// The scheme plays no part. Opaque URIs (untitled buffers) and other hosts have none.
std::optional<std::filesystem::path> uri_to_path(std::string_view uri);

// Whether the text parses as an absolute URI (with a scheme).
bool is_valid_uri(std::string_view uri);

}  // namespace vesk::lsp
