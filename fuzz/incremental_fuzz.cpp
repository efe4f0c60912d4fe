// An open document edited through ranged changes must be exactly the document a fresh parse of
// the same text gives (once settled, when the edits left syntax errors): the analyzer parses it
// from the previous tree and takes over the facts of unchanged declarations.
//
// The input is a header of edits and the text: the first byte gives the number of edits (1 to
// 4), then four bytes each (the start as two bytes, modulo the text's length; how many bytes to
// remove; how many bytes to paste, copied from the text at a place the start chooses); the rest
// is the first text of the document.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "analysis/syntax/incremental_parse.hpp"
#include "testing/document_facts.hpp"

namespace {

using vesk::analysis::Analyzer;
using vesk::analysis::Document;
using vesk::analysis::EditRecorder;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_same(const Document& fresh, const Document& edited) {
  check(vesk::test::differing_document_facts(fresh, edited).empty());
}

// A provisional version (syntax errors, parsed from the edited tree) is held equal once settled.
void check_edited(Analyzer& analyzer, const std::string& uri, const std::string& text) {
  const Document fresh = vesk::analysis::parse_workspace_document(analyzer.workspace(), uri, text);
  if (analyzer.document(uri)->provisional) {
    const std::vector<vesk::analysis::Diagnostic> published = analyzer.document(uri)->diagnostics;
    const std::optional<bool> changed = analyzer.settle_document(uri, [] { return false; });
    check(changed.has_value() && *changed == (published != fresh.diagnostics));
    check(!analyzer.document(uri)->provisional);
  }
  check_same(fresh, *analyzer.document(uri));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const std::size_t count = data[0] % 4 + 1;
  const std::size_t header = 1 + 4 * count;
  if (size < header) return 0;
  std::string text(reinterpret_cast<const char*>(data + header), size - header);

  Analyzer analyzer;
  const std::string uri = "file:///nonexistent-fuzz/modules/Edited.vkm";
  analyzer.upsert_document(uri, text);
  // One change at a time, then all of them in one notification.
  for (const bool together : {false, true}) {
    EditRecorder recorder;
    for (std::size_t i = 0; i < count; i++) {
      const uint8_t* edit = data + 1 + 4 * i;
      const std::size_t at = text.empty() ? 0 : (edit[0] | (edit[1] << 8)) % (text.size() + 1);
      const std::size_t end = std::min(text.size(), at + edit[2] % 32);
      const std::size_t from = text.empty() ? 0 : (at * 7 + edit[3]) % text.size();
      const std::string pasted = text.substr(from, edit[3] % 24);
      if (!together) recorder = EditRecorder();
      recorder.record(text, at, end, pasted);
      text.replace(at, end - at, pasted);
      if (!together) {
        analyzer.upsert_document(uri, text, recorder.edits());
        check_edited(analyzer, uri, text);
      }
    }
    if (together) {
      analyzer.upsert_document(uri, text, recorder.edits());
      check_edited(analyzer, uri, text);
    }
  }
  return 0;
}
