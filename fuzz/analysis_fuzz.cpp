// Every analyzer query at positions taken from the input, over arbitrary text.
//
// The input is split into a header of positions and the document text: the first byte
// gives the number of positions (1 to 4), then two bytes each (a line and a character,
// with the top bit of the character byte meaning "far past the end"), then one byte
// choosing the new name for rename; the rest is the text of an open document in an
// empty workspace.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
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
  (void)a.diagnostics(uri);
  (void)a.folding_ranges(uri);
  (void)a.document_symbols(uri);
  (void)a.selection_ranges(uri, positions);
  for (const Position& p : positions) {
    (void)a.definition(uri, p.line, p.character);
    (void)a.references(uri, p.line, p.character, true);
    (void)a.references(uri, p.line, p.character, false);
    (void)a.prepare_rename(uri, p.line, p.character);
    (void)a.rename(uri, p.line, p.character, new_name);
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
