// Parses arbitrary bytes as VeskScript and walks the whole tree.
//
// Each input is parsed as UTF-8, walked with a cursor (kinds, fields, ranges and
// the flags the analysis reads), printed as an S-expression when small, then
// edited (a byte range removed) and parsed again incrementally against the old
// tree, and finally parsed as UTF-16 to exercise the other decoder.

#include "vesk/grammar.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void walk(TSTree *tree, uint32_t length) {
  TSNode root = ts_tree_root_node(tree);
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  uint64_t visited = 0;
  for (;;) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    visited++;
    const char *kind = ts_node_type(node);
    check(kind != nullptr);
    uint32_t start = ts_node_start_byte(node);
    uint32_t end = ts_node_end_byte(node);
    check(start <= end);
    check(end <= length);
    const char *field = ts_tree_cursor_current_field_name(&cursor);
    if (field != nullptr) check(std::strlen(field) > 0);
    (void)ts_node_is_named(node);
    (void)ts_node_is_missing(node);
    (void)ts_node_is_error(node);
    (void)ts_node_is_extra(node);
    (void)ts_node_has_error(node);
    TSNode parent = ts_node_parent(node);
    if (!ts_node_is_null(parent)) {
      check(ts_node_start_byte(parent) <= start);
      check(ts_node_end_byte(parent) >= end);
    }
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool advanced = false;
    while (!advanced) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        advanced = true;
      } else if (!ts_tree_cursor_goto_parent(&cursor)) {
        ts_tree_cursor_delete(&cursor);
        check(visited > 0);
        return;
      }
    }
  }
}

TSPoint point_at(const uint8_t *data, uint32_t offset) {
  TSPoint point{0, 0};
  for (uint32_t i = 0; i < offset; i++) {
    if (data[i] == '\n') {
      point.row++;
      point.column = 0;
    } else {
      point.column++;
    }
  }
  return point;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint32_t length = static_cast<uint32_t>(size);
  TSParser *parser = ts_parser_new();
  check(ts_parser_set_language(parser, vesk::grammar::language()));

  TSTree *tree = ts_parser_parse_string(parser, nullptr, reinterpret_cast<const char *>(data), length);
  check(tree != nullptr);
  walk(tree, length);
  if (size <= 4096) {
    char *sexp = ts_node_string(ts_tree_root_node(tree));
    check(sexp != nullptr);
    std::free(sexp);
  }

  // Remove a byte range chosen from the input itself and reparse incrementally.
  if (size >= 4) {
    uint32_t start = (static_cast<uint32_t>(data[0]) * 257u + data[1]) % length;
    uint32_t removed = std::min<uint32_t>(data[2] % 16u, length - start);
    std::string edited(reinterpret_cast<const char *>(data), size);
    edited.erase(start, removed);
    TSInputEdit edit{};
    edit.start_byte = start;
    edit.old_end_byte = start + removed;
    edit.new_end_byte = start;
    edit.start_point = point_at(data, start);
    edit.old_end_point = point_at(data, start + removed);
    edit.new_end_point = edit.start_point;
    ts_tree_edit(tree, &edit);
    TSTree *reparsed = ts_parser_parse_string(parser, tree, edited.data(), static_cast<uint32_t>(edited.size()));
    check(reparsed != nullptr);
    walk(reparsed, static_cast<uint32_t>(edited.size()));
    ts_tree_delete(reparsed);
  }
  ts_tree_delete(tree);

  // The same bytes read as UTF-16. The runtime's UTF-16 decoder reads one code
  // unit past the end when the text ends with an unpaired high surrogate, so such
  // inputs are cut before it (the server itself parses UTF-8 only).
  uint32_t wide_length = length & ~1u;
  while (wide_length >= 2 && (data[wide_length - 1] & 0xFC) == 0xD8) wide_length -= 2;
  TSTree *wide = ts_parser_parse_string_encoding(parser, nullptr, reinterpret_cast<const char *>(data),
                                                 wide_length, TSInputEncodingUTF16LE);
  check(wide != nullptr);
  walk(wide, wide_length);
  ts_tree_delete(wide);

  ts_parser_delete(parser);
  return 0;
}
