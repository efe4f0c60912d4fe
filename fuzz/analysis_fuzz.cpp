// Every analyzer query at positions taken from the input, over arbitrary text.
//
// The input is split into a header of positions and the document text: the first byte
// gives the number of positions (1 to 4), then two bytes each (a line and a character,
// with the top bit of the character byte meaning "far past the end"), then one byte
// choosing the new name for rename; the rest is the text of an open document in an
// empty workspace. Beyond not crashing, the answers must agree: a word's range holds the word,
// folds lie inside the document, and references and rename name the same places.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "support/utf8.hpp"
#include "scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::analysis::Analyzer;
using vesk::analysis::Position;

fs::path workspace_root;
std::optional<Analyzer> analyzer;

void check(bool condition) {
  if (!condition) std::abort();
}

const char* const rename_names[] = {"renamed", "x", "", "1bad", "fn", "ünï", "a b", "_", "Hidden", "$"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workspace_root = vesk::fuzz::make_scratch_directory("vesk-analysis-fuzz");
  analyzer = Analyzer::with_module_roots({workspace_root}, {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  std::size_t count = data[0] % 4 + 1;
  std::size_t header = 1 + 2 * count + 1;
  if (size < header) return 0;
  std::vector<Position> positions;
  for (std::size_t i = 0; i < count; i++) {
    uint8_t line = data[1 + 2 * i];
    uint8_t character = data[2 + 2 * i];
    Position position{static_cast<uint32_t>(line % 64), static_cast<uint32_t>(character & 0x7F)};
    if (character & 0x80) position.character += 1u << 20;
    if (line & 0x80) position.line += 1u << 20;
    positions.push_back(position);
  }
  const char* new_name = rename_names[data[header - 1] % std::size(rename_names)];
  std::string text(reinterpret_cast<const char*>(data + header), size - header);

  const std::string uri = "file://" + (workspace_root / "main.vks").string();
  Analyzer& a = *analyzer;
  (void)a.upsert_document(uri, text);
  check(a.document(uri) != nullptr);
  const vesk::analysis::Document& document = *a.document(uri);
  const vesk::analysis::Range full = document.full_range();
  (void)a.diagnostics(uri);
  // Folds lie inside the document and span more than one line.
  for (const auto& fold : a.folding_ranges(uri)) check(fold.start_line < fold.end_line && fold.end_line <= full.end.line);
  (void)a.document_symbols(uri);
  (void)a.selection_ranges(uri, positions);
  for (const Position& p : positions) {
    // A word's range holds the position (as the document reads it) and its text is the word.
    const auto word = document.word_at(p.line, p.character);
    const auto word_range = document.word_range(p.line, p.character);
    check(word.has_value() == word_range.has_value());
    if (word_range) {
      const Position at = document.position_at(*document.byte_for_position(p.line, p.character));
      check(word_range->start <= at && at <= word_range->end);
      // Columns map back to the word's bytes on lines of well-formed UTF-8 (stray bytes have no
      // column of their own).
      const auto& offsets = document.line_offsets;
      const std::size_t line_start = offsets[word_range->start.line];
      const std::size_t line_end =
          word_range->start.line + 1 < offsets.size() ? offsets[word_range->start.line + 1] : document.text.size();
      if (vesk::support::is_valid_utf8(std::string_view(document.text).substr(line_start, line_end - line_start))) {
        const std::size_t start = *document.byte_for_position(word_range->start);
        const std::size_t end = *document.byte_for_position(word_range->end);
        check(document.text.substr(start, end - start) == *word);
      }
    }
    (void)a.definition(uri, p.line, p.character);
    // References without the declaration are among those with it; a rename edits only those.
    const auto with = a.references(uri, p.line, p.character, true);
    const auto listed = [&](const vesk::analysis::Location& location) {
      return std::find(with.begin(), with.end(), location) != with.end();
    };
    for (const auto& location : a.references(uri, p.line, p.character, false)) check(listed(location));
    (void)a.prepare_rename(uri, p.line, p.character);
    if (const auto edits = a.rename(uri, p.line, p.character, new_name)) {
      for (const auto& edit : *edits) check(listed(vesk::analysis::Location{edit.uri, edit.range}));
    }
    (void)a.completions(uri, p.line, p.character);
    (void)a.hover(uri, p.line, p.character);
    (void)a.module_target_at(uri, p.line, p.character);
    (void)a.symbol_documentation_target_at(uri, p.line, p.character);
  }
  (void)a.workspace_symbols(new_name);
  (void)a.workspace_symbols("");
  (void)a.all_documents();
  (void)a.dependency_graph();
  a.remove_document(uri);
  check(a.document(uri) == nullptr);
  return 0;
}
