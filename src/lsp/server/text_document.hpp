// Open documents: the snapshot the server keeps in step with the editor, how a document is
// classified, how the editor's changes are applied, and the position conversions around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/syntax/incremental_parse.hpp"
#include "analysis/syntax/positions.hpp"
#include "analysis/types.hpp"
#include "lsp/wire/error.hpp"
#include "lsp/server/text_buffer.hpp"
#include "lsp/wire/protocol.hpp"

namespace vesk::lsp {

using analysis::Position;
using analysis::Range;

// The VeskScript source kinds are exactly the first three values.
enum class DocumentKind : std::uint8_t { Script = 0, Module = 1, ShebangScript = 2, DistributionMetadata = 3, Other = 4 };

constexpr bool is_vesk_source(DocumentKind kind) { return kind <= DocumentKind::ShebangScript; }

struct DocumentSnapshot {
    std::string uri;
    std::string language_id;
    std::int32_t version = 0;
    TextBuffer text;
    DocumentKind kind = DocumentKind::Other;
};

DocumentKind classify_document_with_language(std::string_view uri, std::string_view language_id, std::string_view text);

// A VeskScript test file: a ".vks" file with a path component named "tests".
bool is_vesk_test_uri(std::string_view uri);
// A file named "vesk-distribution.json".
bool is_distribution_metadata_uri(std::string_view uri);

// Character index of a protocol position (UTF-16 character) on the buffer's lines; none when the
// line does not exist, the character lies past the line's content or inside a surrogate pair.
std::optional<std::size_t> char_offset_for_position(const TextBuffer& text, std::uint32_t line, std::uint32_t character);

// Protocol positions of byte offsets on LF-separated lines, shared with the analysis.
using support::line_offsets;
using analysis::position_for_byte;
Range range_for_byte_span(std::string_view text, std::size_t start, std::size_t end);

// Applies one change to the snapshot and reclassifies it. On failure the snapshot is unchanged.
// With `recorder`, the change's byte and point extents are recorded there too.
Result<> apply_content_change(DocumentSnapshot& snapshot, const ContentChange& change,
                              analysis::EditRecorder* recorder = nullptr);

}  // namespace vesk::lsp
