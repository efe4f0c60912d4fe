/*
 * Prepares incremental reparses. EditRecorder turns a run of text edits into tree-sitter edit
 * extents. edits_fit checks a list of extents against the old and new text sizes. tree_after_edits
 * applies the extents to a copy of a document's previous tree and parses the new text with that
 * tree reused. Offsets are 32-bit, so larger texts are refused.
 */
#include "analysis/syntax/incremental_parse.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "analysis/syntax/document.hpp"

namespace vesk::analysis {

namespace {

// Tree-sitter byte offsets are 32-bit, so no text longer than this can be edited or parsed.
constexpr std::size_t max_tree_sitter_bytes = std::numeric_limits<std::uint32_t>::max();

std::uint32_t line_feeds(std::string_view text) {
    return static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TSPoint point_after(TSPoint start, std::string_view inserted) {
    const std::size_t last = inserted.rfind('\n');
    if (last == std::string_view::npos) {
        return TSPoint{start.row, start.column + static_cast<std::uint32_t>(inserted.size())};
    }
    // Example: start (4, 10) and inserted "ab\ncd" put the last line feed at 2, so the row becomes
    // 5 and the column 5 - 2 - 1 = 2, counted in bytes.
    return TSPoint{start.row + line_feeds(inserted), static_cast<std::uint32_t>(inserted.size() - last - 1)};
}

TSPoint EditRecorder::point_at(std::string_view text, std::size_t byte) {
    // Rows are counted from the last known byte rather than from the start of the text, so each
    // lookup costs only the distance moved.
    if (byte >= known_byte_) {
        known_row_ += line_feeds(text.substr(known_byte_, byte - known_byte_));
    } else {
        known_row_ -= line_feeds(text.substr(byte, known_byte_ - byte));
    }
    known_byte_ = byte;
    // The column is the number of bytes since the last line feed before byte. At byte 0, or with
    // no line feed before it, the column is byte itself.
    const std::size_t line_feed = byte == 0 ? std::string_view::npos : text.rfind('\n', byte - 1);
    const std::size_t column = line_feed == std::string_view::npos ? byte : byte - line_feed - 1;
    return TSPoint{known_row_, static_cast<std::uint32_t>(column)};
}

void EditRecorder::record(std::string_view text, std::size_t start, std::size_t old_end, std::string_view inserted) {
    // Once one edit is rejected, every later edit is ignored, so the recorded list never skips an
    // edit.
    if (abandoned_) return;
    if (start > old_end || old_end > text.size() || text.size() - (old_end - start) + inserted.size() > max_tree_sitter_bytes) {
        abandoned_ = true;
        return;
    }
    EditExtent edit;
    edit.start_byte = static_cast<std::uint32_t>(start);
    edit.old_end_byte = static_cast<std::uint32_t>(old_end);
    edit.new_end_byte = static_cast<std::uint32_t>(start + inserted.size());
    edit.start_point = point_at(text, start);
    edit.old_end_point = point_at(text, old_end);
    edit.new_end_point = point_after(edit.start_point, inserted);
    // The text after this edit is the one the next edit addresses; the new end is a byte of it.
    known_byte_ = edit.new_end_byte;
    known_row_ = edit.new_end_point.row;
    edits_.push_back(edit);
}

bool edits_fit(std::span<const EditExtent> edits, std::size_t old_size, std::size_t new_size) {
    std::size_t size = old_size;
    for (const EditExtent& edit : edits) {
        if (edit.start_byte > edit.old_end_byte || edit.old_end_byte > size || edit.start_byte > edit.new_end_byte) {
            return false;
        }
        // Example: a size of 10 and an edit with start 2, old end 5 and new end 3 leave 10 - 3 + 1
        // = 8.
        size = size - (edit.old_end_byte - edit.start_byte) + (edit.new_end_byte - edit.start_byte);
    }
    return size == new_size;
}

BudgetedParse reparse_vesk(const SyntaxTree& previous, std::span<const EditExtent> edits, std::string_view text) {
    // Other documents may hold `previous`: only a copy of it is edited.
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> edited(ts_tree_copy(previous.get()), &ts_tree_delete);
    for (const EditExtent& edit : edits) {
        const TSInputEdit input = edit.input_edit();
        ts_tree_edit(edited.get(), &input);
    }
    return parse_vesk_within(text, parse_budget(text.size()), {}, edited.get());
}

EditedTree tree_after_edits(const Document& previous, std::span<const EditExtent> edits, std::string_view text) {
    // A document whose parse ran past its budget holds the tree of an empty text, not of its own.
    if (!previous.tree || previous.over_budget || !edits_fit(edits, previous.text.size(), text.size())) return {};
    BudgetedParse parsed = reparse_vesk(previous.tree, edits, text);
    if (!parsed.tree) return EditedTree{.tree = {}, .exact = false, .over_budget = parsed.over_budget};
    const bool exact = !ts_node_has_error(parsed.tree.root_node());
    return EditedTree{std::move(parsed.tree), exact};
}

}  // namespace vesk::analysis
