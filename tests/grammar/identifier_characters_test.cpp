// The lexer's identifiers are made of exactly the characters of the support library's identifier
// rule, over every Unicode scalar value: what the server takes for a word (and what rename accepts
// as a new name) is what the parser reads as one name.
//
// A million lines of one error each take minutes to parse under the sanitizers, so the generated
// lexer is called directly (through the language-ABI header the parser is generated against), in
// the lex state of a position where only an identifier is admitted: after "o.". Corpus cases and
// the rename tests cover the same characters through the parser.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/identifier_text.hpp"
#include "tree_sitter/parser.h"
#include "vesk/grammar.hpp"

namespace {

struct TreeDeleter {
  void operator()(TSTree *t) const { ts_tree_delete(t); }
};
struct ParserDeleter {
  void operator()(TSParser *p) const { ts_parser_delete(p); }
};

// Feeds a few scalars to a generated lex function and records where it marked the token's end.
struct ScalarLexer {
  TSLexer lexer{};
  const char32_t *input = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  std::size_t marked = 0;

  ScalarLexer() {
    lexer.advance = [](TSLexer *self, bool) {
      auto *me = reinterpret_cast<ScalarLexer *>(self);
      if (me->position < me->size) me->position++;
      me->load();
    };
    lexer.mark_end = [](TSLexer *self) {
      auto *me = reinterpret_cast<ScalarLexer *>(self);
      me->marked = me->position;
    };
    lexer.get_column = [](TSLexer *self) { return static_cast<uint32_t>(reinterpret_cast<ScalarLexer *>(self)->position); };
    lexer.is_at_included_range_start = [](const TSLexer *) { return false; };
    lexer.eof = [](const TSLexer *self) {
      const auto *me = reinterpret_cast<const ScalarLexer *>(self);
      return me->position >= me->size;
    };
  }

  void load() { lexer.lookahead = position < size ? static_cast<int32_t>(input[position]) : 0; }

  // The symbol and the length in scalars of the token the lex function finds at the start of
  // `scalars`, or nothing.
  std::optional<std::pair<TSSymbol, std::size_t>> lex(const TSLanguage *language, TSStateId lex_state,
                                                      std::initializer_list<char32_t> scalars) {
    input = scalars.begin();
    size = scalars.size();
    position = 0;
    marked = 0;
    lexer.result_symbol = 0;
    load();
    if (!language->lex_fn(&lexer, lex_state)) return std::nullopt;
    return std::pair{lexer.result_symbol, marked};
  }
};
static_assert(offsetof(ScalarLexer, lexer) == 0);

// The lex state in which the parser read the name after "o.".
TSStateId member_name_lex_state() {
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  EXPECT_TRUE(ts_parser_set_language(parser.get(), vesk::grammar::language()));
  const std::string text = "o.name;";
  std::unique_ptr<TSTree, TreeDeleter> tree(
      ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
  const TSNode name = ts_node_descendant_for_byte_range(ts_tree_root_node(tree.get()), 2, 6);
  EXPECT_STREQ(ts_node_type(name), "identifier");
  return vesk::grammar::language()->lex_modes[ts_node_parse_state(name)].lex_state;
}

std::string describe(const std::vector<char32_t> &scalars) {
  std::string out = std::to_string(scalars.size()) + " scalars differ:";
  for (std::size_t i = 0; i < scalars.size() && i < 20; i++) {
    char hex[16];
    std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(scalars[i]));
    out += hex;
  }
  if (scalars.size() > 20) out += " ...";
  return out + " (make grammar regenerates the lexer's characters from this machine's ICU)";
}

TEST(IdentifierCharacters, TheLexerTakesExactlyTheRulesCharactersIntoAName) {
  const TSLanguage *language = vesk::grammar::language();
  const TSSymbol identifier = ts_language_symbol_for_name(language, "identifier", 10, true);
  const TSStateId state = member_name_lex_state();
  ScalarLexer lexer;
  // The probe itself: a plain name is one identifier here, and ';' is no part of it.
  const auto plain = lexer.lex(language, state, {U'a', U'b', U';'});
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->first, identifier);
  ASSERT_EQ(plain->second, 2u);

  std::vector<char32_t> start_differs;
  std::vector<char32_t> continuation_differs;
  for (char32_t c = 0; c <= 0x10FFFF; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no scalar values
    // As the first character: an identifier of exactly that character.
    const auto first = lexer.lex(language, state, {c, U';'});
    const bool starts = first && first->first == identifier && first->second == 1;
    if (starts != vesk::support::is_identifier_start(c)) start_differs.push_back(c);
    // After a letter: the identifier takes it too, or ends before it.
    const auto after = lexer.lex(language, state, {U'a', c, U';'});
    if (!after || after->first != identifier || (after->second != 1 && after->second != 2)) {
      continuation_differs.push_back(c);
    } else if ((after->second == 2) != vesk::support::is_identifier_character(c)) {
      continuation_differs.push_back(c);
    }
  }
  EXPECT_TRUE(start_differs.empty()) << "first character: " << describe(start_differs);
  EXPECT_TRUE(continuation_differs.empty()) << "later character: " << describe(continuation_differs);
}

}  // namespace
