// External scanner for POD documentation blocks.
//
// A block starts at any line whose first character is "=" and runs through the
// first line that begins with "=cut" (the opening line included), or to the end
// of the input. The whitespace before the opening "=" belongs to the block. The
// scanner keeps no state between calls.

#include "tree_sitter/parser.h"

#include <stdbool.h>
#include <stdint.h>

enum TokenType { POD_BLOCK };

void *tree_sitter_vesk_external_scanner_create(void) { return NULL; }

void tree_sitter_vesk_external_scanner_destroy(void *payload) { (void)payload; }

unsigned tree_sitter_vesk_external_scanner_serialize(void *payload, char *buffer) {
  (void)payload;
  (void)buffer;
  return 0;
}

void tree_sitter_vesk_external_scanner_deserialize(void *payload, const char *buffer, unsigned length) {
  (void)payload;
  (void)buffer;
  (void)length;
}

static bool is_ascii_space(int32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static bool finish(TSLexer *lexer) {
  lexer->result_symbol = POD_BLOCK;
  lexer->mark_end(lexer);
  return true;
}

bool tree_sitter_vesk_external_scanner_scan(void *payload, TSLexer *lexer, const bool *valid_symbols) {
  (void)payload;
  if (!valid_symbols[POD_BLOCK]) return false;

  // Leading whitespace becomes part of the block if one starts.
  bool skipped = false;
  int32_t last_space = 0;
  while (!lexer->eof(lexer) && is_ascii_space(lexer->lookahead)) {
    last_space = lexer->lookahead;
    skipped = true;
    lexer->advance(lexer, false);
  }
  if (lexer->lookahead != '=' || lexer->eof(lexer)) return false;
  // After whitespace the column is 0 exactly when that whitespace ended with a
  // line feed; asking the lexer for the column rescans the line, so only do it
  // when nothing was skipped.
  bool at_column_zero = skipped ? last_space == '\n' : lexer->get_column(lexer) == 0;
  if (!at_column_zero) return false;

  lexer->advance(lexer, false);
  bool line_began_with_equals = true;
  bool at_line_start = false;

  for (;;) {
    if (lexer->eof(lexer)) return finish(lexer);

    if (line_began_with_equals) {
      static const char cut[] = "cut";
      int matched = 0;
      while (matched < 3 && !lexer->eof(lexer) && lexer->lookahead == cut[matched]) {
        lexer->advance(lexer, false);
        matched++;
      }
      if (matched == 3) {
        while (!lexer->eof(lexer) && lexer->lookahead != '\n') lexer->advance(lexer, false);
        if (!lexer->eof(lexer)) lexer->advance(lexer, false);
        return finish(lexer);
      }
      if (lexer->eof(lexer)) return finish(lexer);
    }

    if (lexer->lookahead == '\n') {
      lexer->advance(lexer, false);
      at_line_start = true;
      line_began_with_equals = false;
      continue;
    }

    line_began_with_equals = lexer->lookahead == '=' && at_line_start;
    at_line_start = false;
    lexer->advance(lexer, false);
  }
}
