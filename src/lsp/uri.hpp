// File URIs as the server meets them in protocol messages.
#pragma once

#include <string_view>

#include "analysis/file_uri.hpp"

namespace vesk::lsp {

// The file path of a URI with a hierarchical path and no host other than localhost; the scheme
// plays no part. Opaque URIs (untitled buffers) and other hosts have none.
using analysis::uri_to_path;

// Whether the text parses as an absolute URI (with a scheme).
bool is_valid_uri(std::string_view uri);

}  // namespace vesk::lsp
