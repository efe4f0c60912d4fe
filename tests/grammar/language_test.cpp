// Facts about the VeskScript language object that the analysis relies on, and
// token ranges that corpus trees do not show.

#include "vesk/grammar.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern "C" {
// The external scanner's lifecycle entry points are declared with C linkage so the scanner test
// can call them directly, without a parser.
void *tree_sitter_vesk_external_scanner_create(void);
void tree_sitter_vesk_external_scanner_destroy(void *payload);
unsigned tree_sitter_vesk_external_scanner_serialize(void *payload, char *buffer);
void tree_sitter_vesk_external_scanner_deserialize(void *payload, const char *buffer, unsigned length);
}

namespace {

struct TreeDeleter {
  void operator()(TSTree *t) const { ts_tree_delete(t); }
};
struct ParserDeleter {
  void operator()(TSParser *p) const { ts_parser_delete(p); }
};
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;

// A fresh parser is made for each call and freed on return; only the tree outlives it and is owned
// by the caller. A failed language set is recorded without stopping the test.
TreePtr parse(const std::string &text) {
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  EXPECT_TRUE(ts_parser_set_language(parser.get(), vesk::grammar::language()));
  return TreePtr(ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
}

// The first node of the given kind in document order.
TSNode find(TSNode node, const char *kind) {
  if (std::strcmp(ts_node_type(node), kind) == 0) return node;
  for (uint32_t i = 0; i < ts_node_child_count(node); i++) {
    TSNode found = find(ts_node_child(node, i), kind);
    if (!ts_node_is_null(found)) return found;
  }
  return TSNode{};
}

// Collects matches in preorder, including matches nested inside other matches, so outer nodes come
// before the inner ones.
std::vector<TSNode> find_all(TSNode node, const char *kind) {
  std::vector<TSNode> out;
  if (std::strcmp(ts_node_type(node), kind) == 0) out.push_back(node);
  for (uint32_t i = 0; i < ts_node_child_count(node); i++) {
    auto more = find_all(ts_node_child(node, i), kind);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

std::string text_of(const std::string &source, TSNode node) {
  // Node offsets are byte offsets into the UTF-8 source, so the slice's length is end minus start.
  return source.substr(ts_node_start_byte(node), ts_node_end_byte(node) - ts_node_start_byte(node));
}

TEST(Language, IsTheSameObjectThroughBothEntryPoints) {
  EXPECT_EQ(vesk::grammar::language(), tree_sitter_vesk());
  // Pins the ABI version the language object reports, which must match what the linked tree-sitter
  // runtime accepts.
  EXPECT_EQ(ts_language_version(vesk::grammar::language()), 14u);
}

// The grammar may grow; what the analysis reads by name beyond its kind table and field list
// (both checked against this language by the analysis's own tests) must stay as it is.
TEST(Language, HasTheFieldsTheAnalysisReadsByName) {
  const TSLanguage *language = vesk::grammar::language();
  // Field id 0 means the language has no field of that name.
  for (const char *field : {"superclass", "name", "body", "mode", "property", "key", "imports"}) {
    EXPECT_NE(ts_language_field_id_for_name(language, field, static_cast<uint32_t>(std::strlen(field))), 0) << field;
  }
}

TEST(Language, KindsTheAnalysisMatchesByTextAreVisible) {
  // Matched by their text: call sites, type relations and the kinds whose subtrees the
  // collection walk skips because nothing in them declares a name.
  const char *const kinds[] = {
      "call_expression", "new_expression", "trait_composition", "member_expression", "pair_entry",
      "spread_argument", "field_declaration", "field_accessor_list", "function_expression",
      "identifier", "type_identifier", "private_type_identifier", "binding_identifier", "type_expression",
      "return_type", "module_path", "string", "number", "regexp", "boolean", "null", "self", "super",
      "magic_global", "placeholder", "bare_key", "reserved_word_key", "operator_name", "assignment_operator",
      "weak_modifier", "comment", "pod_block"};
  const TSLanguage *language = vesk::grammar::language();
  for (const char *kind : kinds) {
    // Passing true asks for the named symbol; 0 means no such named kind exists.
    TSSymbol symbol = ts_language_symbol_for_name(language, kind, static_cast<uint32_t>(std::strlen(kind)), true);
    EXPECT_NE(symbol, 0) << kind;
    if (symbol != 0) {
      // Regular is the visible kind: a hidden or auxiliary symbol would never appear as a node
      // type in the walks.
      EXPECT_EQ(ts_language_symbol_type(language, symbol), TSSymbolTypeRegular) << kind;
    }
  }
  // The walks see concrete kinds only: the grouping rules stay hidden.
  for (const char *hidden : {"_item", "_declaration", "_statement", "_expression", "_non_assignment_expression",
                             "_primary_expression", "_literal"}) {
    // A grouping rule may be absent from the symbol table altogether, so only a symbol that exists
    // is checked.
    TSSymbol symbol = ts_language_symbol_for_name(language, hidden, static_cast<uint32_t>(std::strlen(hidden)), true);
    if (symbol != 0) {
      EXPECT_NE(ts_language_symbol_type(language, symbol), TSSymbolTypeRegular) << hidden;
    }
  }
}

TEST(PodScanner, KeepsNoState) {
  void *payload = tree_sitter_vesk_external_scanner_create();
  char buffer[1024];
  // Serialising zero bytes means the scanner carries no state between tokens. Deserialising an
  // empty buffer and then destroying the payload runs the rest of the lifecycle.
  EXPECT_EQ(tree_sitter_vesk_external_scanner_serialize(payload, buffer), 0u);
  tree_sitter_vesk_external_scanner_deserialize(payload, buffer, 0);
  tree_sitter_vesk_external_scanner_destroy(payload);
}

TEST(PodScanner, BlockStartsAtTheWhitespaceBeforeTheEqualsSign) {
  // Two spaces and a line feed come before "=pod", and the block's range begins at those spaces
  // rather than at the "=".
  const std::string source = "x;  \n=pod\ntext\n=cut\ny;";
  auto tree = parse(source);
  TSNode pod = find(ts_tree_root_node(tree.get()), "pod_block");
  ASSERT_FALSE(ts_node_is_null(pod));
  // As an extra, the block may stand between any two tokens, as comments do.
  EXPECT_TRUE(ts_node_is_extra(pod));
  EXPECT_EQ(text_of(source, pod), "  \n=pod\ntext\n=cut\n");
}

TEST(PodScanner, BlockWithoutCutRunsToTheEnd) {
  // With no "=cut" line, the block ends at the end of input and the parse still carries no error.
  const std::string source = "x;\n=head1 A\nno cut here";
  auto tree = parse(source);
  TSNode pod = find(ts_tree_root_node(tree.get()), "pod_block");
  ASSERT_FALSE(ts_node_is_null(pod));
  EXPECT_EQ(ts_node_end_byte(pod), source.size());
  EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree.get())));
}

TEST(PodScanner, CutLineEndsAtEndOfInputWithoutLineFeed) {
  // The "=cut" line has no line feed after it, so the block spans the whole nine-byte source.
  const std::string source = "=pod\n=cut";
  auto tree = parse(source);
  TSNode pod = find(ts_tree_root_node(tree.get()), "pod_block");
  ASSERT_FALSE(ts_node_is_null(pod));
  EXPECT_EQ(text_of(source, pod), source);
}

TEST(PodScanner, OnlyAsciiWhitespaceIsSwallowed) {
  // A non-breaking space before the "=" means the "=" is not in column 0 of a
  // POD line: no block, and the space itself is an error.
  const std::string source = "x;\n\u00a0=pod\n";
  auto tree = parse(source);
  EXPECT_TRUE(ts_node_is_null(find(ts_tree_root_node(tree.get()), "pod_block")));
  EXPECT_TRUE(ts_node_has_error(ts_tree_root_node(tree.get())));
}

TEST(Tokens, ShebangCoversTheLineWithoutItsLineFeed) {
  // The shebang is still recognised after a leading space and a comment line, and its text stops
  // before the line feed.
  const std::string source = "  // lead\n#!/usr/bin/env vesk -w\nx;";
  auto tree = parse(source);
  TSNode shebang = find(ts_tree_root_node(tree.get()), "shebang");
  ASSERT_FALSE(ts_node_is_null(shebang));
  EXPECT_EQ(text_of(source, shebang), "#!/usr/bin/env vesk -w");
}

TEST(Tokens, LineCommentExcludesTheLineFeed) {
  const std::string source = "x; // note\ny;";
  auto tree = parse(source);
  TSNode comment = find(ts_tree_root_node(tree.get()), "comment");
  ASSERT_FALSE(ts_node_is_null(comment));
  EXPECT_EQ(text_of(source, comment), "// note");
}

TEST(Tokens, BlockCommentEndsAtTheFirstClose) {
  const std::string source = "x /* a /* b */ + y; /* c */";
  auto tree = parse(source);
  auto comments = find_all(ts_tree_root_node(tree.get()), "comment");
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(text_of(source, comments[0]), "/* a /* b */");
  EXPECT_EQ(text_of(source, comments[1]), "/* c */");
}

TEST(Tokens, TripleQuotedStringsEndAtTheirFirstClosingDelimiter) {
  // Inside the triple-double-quoted string, "quoted" and the doubled quotes around two never form
  // three quotes in a row. So the string ends only at the quotes on the next line. The two
  // triple-single-quoted strings joined by _ must stay separate tokens, giving three statements in
  // all.
  const std::string source = "a := \"\"\"one \"quoted\" \"\"two\"\" \n\"\"\";\nb := 1;\nc := '''x''' _ '''y''';";
  auto tree = parse(source);
  TSNode root = ts_tree_root_node(tree.get());
  EXPECT_FALSE(ts_node_has_error(root));
  auto doubles = find_all(root, "triple_double_quoted_string");
  ASSERT_EQ(doubles.size(), 1u);
  EXPECT_EQ(text_of(source, doubles[0]), "\"\"\"one \"quoted\" \"\"two\"\" \n\"\"\"");
  auto singles = find_all(root, "triple_single_quoted_string");
  ASSERT_EQ(singles.size(), 2u);
  EXPECT_EQ(text_of(source, singles[0]), "'''x'''");
  EXPECT_EQ(text_of(source, singles[1]), "'''y'''");
  EXPECT_EQ(find_all(root, "assignment_statement").size(), 3u);
}

TEST(Tokens, EveryStringNodeWrapsOneToken) {
  // Each of the four quoting forms yields a string node whose one child spans exactly the same
  // bytes.
  const std::string source = "f(\"a\", 'b', \"\"\"c\"\"\", '''d''');";
  auto tree = parse(source);
  auto strings = find_all(ts_tree_root_node(tree.get()), "string");
  ASSERT_EQ(strings.size(), 4u);
  for (TSNode s : strings) {
    ASSERT_EQ(ts_node_child_count(s), 1u);
    EXPECT_EQ(ts_node_start_byte(ts_node_child(s, 0)), ts_node_start_byte(s));
    EXPECT_EQ(ts_node_end_byte(ts_node_child(s, 0)), ts_node_end_byte(s));
  }
}

TEST(Fields, AnonymousKeywordsAreReadByField) {
  // The builtin name, the declaration kind and the import list are read through
  // fields even where they hold anonymous tokens.
  const std::string source = "from m import *;\nconst x := 1;\nwarn x;";
  auto tree = parse(source);
  TSNode root = ts_tree_root_node(tree.get());
  TSNode import = find(root, "import_statement");
  // Field names are passed with explicit lengths: 7 for "imports", 4 for "kind" and "name", 8 for
  // "operator".
  TSNode imports = ts_node_child_by_field_name(import, "imports", 7);
  ASSERT_FALSE(ts_node_is_null(imports));
  EXPECT_STREQ(ts_node_type(imports), "*");
  TSNode decl = find(root, "variable_declaration");
  EXPECT_STREQ(ts_node_type(ts_node_child_by_field_name(decl, "kind", 4)), "const");
  TSNode builtin = find(root, "builtin_statement");
  EXPECT_STREQ(ts_node_type(ts_node_child_by_field_name(builtin, "name", 4)), "warn");
}

TEST(Fields, OperatorFieldHoldsTheTokenAsWritten) {
  // "≤" is a multi-byte token distinct from "<=". The negation is a unary expression, so only the
  // first two statements give binary expressions.
  const std::string source = "a ≤ b; c <= d; e := -f;";
  auto tree = parse(source);
  auto binaries = find_all(ts_tree_root_node(tree.get()), "binary_expression");
  ASSERT_EQ(binaries.size(), 2u);
  // An anonymous operator's node type is its own text, so the field shows the token as written.
  EXPECT_STREQ(ts_node_type(ts_node_child_by_field_name(binaries[0], "operator", 8)), "≤");
  EXPECT_STREQ(ts_node_type(ts_node_child_by_field_name(binaries[1], "operator", 8)), "<=");
  TSNode unary = find(ts_tree_root_node(tree.get()), "unary_expression");
  EXPECT_STREQ(ts_node_type(ts_node_child_by_field_name(unary, "operator", 8)), "-");
  TSNode assignment = find(ts_tree_root_node(tree.get()), "assignment_expression");
  // The assignment's operator field holds a named assignment_operator node rather than the
  // anonymous token text.
  EXPECT_STREQ(ts_node_type(ts_node_child_by_field_name(assignment, "operator", 8)), "assignment_operator");
}

TEST(Fields, ImportKeywordsAreAnonymousChildrenInOrder) {
  // The module path "a/b" is one module_path child. The keywords from, try, import and unless
  // appear as anonymous children in source order, around the named import_list and identifier.
  const std::string source = "from a/b try import x unless y;";
  auto tree = parse(source);
  TSNode import = find(ts_tree_root_node(tree.get()), "import_statement");
  std::vector<std::string> kinds;
  for (uint32_t i = 0; i < ts_node_child_count(import); i++) kinds.push_back(ts_node_type(ts_node_child(import, i)));
  EXPECT_EQ(kinds, (std::vector<std::string>{"from", "module_path", "try", "import", "import_list", "unless",
                                             "identifier", ";"}));
}

}  // namespace
