/*
 * Classifies open documents, turns protocol positions into buffer character indexes, and applies
 * the editor's content changes to a DocumentSnapshot. For a ranged change, apply_content_change
 * converts both ends through char_offset_for_position and validates them. Only then does it record
 * the byte extents and edit the TextBuffer. After each change the document is reclassified,
 * because its first line may have changed. A change without a range replaces the whole text.
 */
#include "lsp/server/text_document.hpp"

#include <algorithm>

#include "lsp/wire/uri.hpp"

namespace vesk::lsp {

namespace {

// The part of the file name after its last dot, as an extension; none for names without a dot
// or dot files such as ".vks".
std::optional<std::string> extension_of(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    auto dot = name.rfind('.');
    // "a.tar.vks" gives "vks", while "a." gives an empty extension, which still counts as one.
    if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
    return name.substr(dot + 1);
}

// Only LF ends the line, and a CR before it is dropped, so "#!vesk\r\n" gives "#!vesk".
std::optional<std::string_view> first_line(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto newline = text.find('\n');
    if (newline == std::string_view::npos) return text;
    std::string_view line = text.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

DocumentKind classify_document_with_language(std::string_view uri, std::string_view language_id, std::string_view text) {
    if (auto path = uri_to_path(uri)) {
        auto extension = extension_of(*path);
        // Any other valid extension sets `next` and skips the shebang test, so "run.sh" with a
        // vesk shebang is not a ShebangScript. "vesk-distribution.json" also sets it, then matches
        // by name below. URIs with no path fall through to the language id.
        bool next = false;
        if (extension && is_valid_utf8(*extension)) {
            if (*extension == "vks") return DocumentKind::Script;
            if (*extension == "vkm") return DocumentKind::Module;
            next = true;
        }
        if (!next) {
            auto line = first_line(text);
            if (line && line->starts_with("#!") && line->find("vesk") != std::string_view::npos) {
                return DocumentKind::ShebangScript;
            }
        }
        if (path->filename() == "vesk-distribution.json") return DocumentKind::DistributionMetadata;
    }
    if (language_id == "vesk" || language_id == "VeskScript" || language_id == "veskscript") return DocumentKind::Script;
    return DocumentKind::Other;
}

std::optional<std::size_t> char_offset_for_position(const TextBuffer& text, std::uint32_t line, std::uint32_t character) {
    if (line >= text.len_lines()) return std::nullopt;
    const std::string& bytes = text.text();
    std::size_t start_char = text.line_to_char(line);
    // The scan ends at the next line's start or at the end of the text.
    std::size_t end_byte = line + 1 < text.len_lines() ? text.char_to_byte(text.line_to_char(line + 1)) : bytes.size();
    std::size_t byte = text.char_to_byte(start_char);
    std::size_t units = 0;
    std::size_t count = 0;
    // The walk stops at CR or LF, so no position maps inside a line break; the end of the line's
    // content is still accepted.
    while (byte < end_byte && bytes[byte] != '\n' && bytes[byte] != '\r') {
        // On "a😀b", character 1 gives index 1 and character 3 gives index 2. Character 2 falls
        // inside the four-byte sequence, which counts as two UTF-16 units, and gives none.
        if (units == character) return start_char + count;
        std::size_t length = std::min(utf8_sequence_length(static_cast<unsigned char>(bytes[byte])), bytes.size() - byte);
        units += length == 4 ? 2 : 1;
        if (units > character) return std::nullopt;
        ++count;
        byte += length;
    }
    if (units == character) return start_char + count;
    return std::nullopt;
}

Range range_for_byte_span(std::string_view text, std::size_t start, std::size_t end) {
    // The LF-based offsets are computed once and shared by both ends.
    auto offsets = line_offsets(text);
    return Range{position_for_byte(text, offsets, start), position_for_byte(text, offsets, end)};
}

bool is_vesk_test_uri(std::string_view uri) {
    auto path = uri_to_path(uri);
    if (!path || path->extension() != ".vks") return false;
    for (const auto& component : *path) {
        // Any component named exactly "tests", at any depth, counts.
        if (component == "tests") return true;
    }
    return false;
}

bool is_distribution_metadata_uri(std::string_view uri) {
    auto path = uri_to_path(uri);
    return path && path->filename() == "vesk-distribution.json";
}

Result<> apply_content_change(DocumentSnapshot& snapshot, const ContentChange& change,
                              analysis::EditRecorder* recorder) {
    if (!change.range) {
        // A whole-text replacement has no extents to record, so the recorder is abandoned instead.
        if (recorder != nullptr) recorder->abandon();
        snapshot.text = TextBuffer(change.text);
    } else {
        auto start = char_offset_for_position(snapshot.text, change.range->start.line, change.range->start.character);
        if (!start) return fail("invalid change start for " + snapshot.uri);
        auto end = char_offset_for_position(snapshot.text, change.range->end.line, change.range->end.character);
        if (!end) return fail("invalid change end for " + snapshot.uri);
        // All three checks run before anything is mutated, so a failure leaves both the snapshot
        // and the recorder untouched.
        if (*end < *start) return fail("invalid change range for " + snapshot.uri);
        if (recorder != nullptr) {
            // Recorded before replace, because the byte offsets and text must be those from before
            // the edit.
            recorder->record(snapshot.text.text(), snapshot.text.char_to_byte(*start), snapshot.text.char_to_byte(*end),
                             change.text);
        }
        snapshot.text.replace(*start, *end, change.text);
    }
    snapshot.kind = classify_document_with_language(snapshot.uri, snapshot.language_id, snapshot.text.text());
    return {};
}

}  // namespace vesk::lsp
