// Parsing an edited text again from the tree of the text before the edits, reusing what the edits
// left untouched, and the record of those edits as tree-sitter sees them.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/syntax/syntax_tree.hpp"

namespace vesk::analysis {

struct Document;

// One replacement of text[start_byte, old_end_byte) by new text ending at new_end_byte, in the
// coordinates of the text just before it (the text after every earlier edit of the same list).
// Points count rows at line feeds only and columns in bytes, as tree-sitter does.
struct EditExtent {
    std::uint32_t start_byte = 0;
    std::uint32_t old_end_byte = 0;
    std::uint32_t new_end_byte = 0;
    TSPoint start_point{0, 0};
    TSPoint old_end_point{0, 0};
    TSPoint new_end_point{0, 0};

    [[nodiscard]] TSInputEdit input_edit() const {
        return TSInputEdit{start_byte, old_end_byte, new_end_byte, start_point, old_end_point, new_end_point};
    }
};

// Records the edits applied one after the other to a text. It remembers the last point it
// computed, so that a run of edits counts only the line feeds between one edit and the next.
class EditRecorder {
public:
    // Records replacing text[start, old_end) by `inserted`; `text` is the text before this edit.
    // An edit outside the text, or one leaving a text too long for tree-sitter, abandons the record.
    void record(std::string_view text, std::size_t start, std::size_t old_end, std::string_view inserted);
    // For a change the record cannot describe (the whole text replaced): nothing recorded counts.
    void abandon() { abandoned_ = true; }

    // The recorded edits, in order; none when the record was abandoned.
    [[nodiscard]] std::optional<std::span<const EditExtent>> edits() const {
        if (abandoned_) return std::nullopt;
        return std::span<const EditExtent>(edits_);
    }

private:
    // The point of `byte` in `text`, moving from the remembered point.
    TSPoint point_at(std::string_view text, std::size_t byte);

    std::vector<EditExtent> edits_;
    std::size_t known_byte_ = 0;  // a byte of the current text whose row is known
    std::uint32_t known_row_ = 0;
    bool abandoned_ = false;
};

// The point just past `inserted` when it starts at `start`.
TSPoint point_after(TSPoint start, std::string_view inserted);

// Parses `text`, the text of `previous` after `edits`, reusing the unchanged parts of `previous`.
// `previous` itself is never edited: the edits go to a copy of it. Gives up past the budget of a
// parse of `text` (parse_budget).
BudgetedParse reparse_vesk(const SyntaxTree& previous, std::span<const EditExtent> edits, std::string_view text);

// A tree parsed from the tree of an earlier text. Without syntax errors it is exactly the tree a
// fresh parse of its text gives. With them it may not be: error recovery that meets reused subtrees
// can take another way than in a fresh parse, so such a tree is provisional.
struct EditedTree {
    SyntaxTree tree;     // empty when the edits do not fit the previous text, or the parse gave up
    bool exact = false;  // known to be the tree of a fresh parse
    bool over_budget = false;  // the parse ran past its budget
};

// The tree of `text`, which `edits` made from the text of `previous`, parsed from `previous`'s
// tree (which may itself be provisional).
EditedTree tree_after_edits(const Document& previous, std::span<const EditExtent> edits, std::string_view text);

// How many top-level nodes of an open document took their collected facts over from the
// previous version instead of being walked (document_collection.cpp).
std::size_t top_level_nodes_taken_over(const Document& document);

// Whether `edits`, applied in order to a text of `old_size` bytes, each lie inside the text as it
// is at that edit and end with a text of `new_size` bytes.
bool edits_fit(std::span<const EditExtent> edits, std::size_t old_size, std::size_t new_size);

}  // namespace vesk::analysis
