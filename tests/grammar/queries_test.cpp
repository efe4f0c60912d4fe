// The editor queries of tree-sitter-vesk/queries against the grammar: every query compiles, and
// annotated fixtures get the captures their comments name.
//
// A fixture line of the form `// ^ name` asserts a capture at the column of each caret in the
// closest line above that is not an assertion; `// <- name` asserts it at the column where the
// comment starts. Columns count bytes, as in the tree-sitter CLI's highlight tests (which accept
// highlights.vks as it is): after a non-ASCII character the caret sits further right.
//
// For highlights the asserted name is the one an editor shows: the capture on the innermost
// captured node, taken as the tree-sitter CLI takes it (the last capture the query cursor hands
// over) and as Neovim takes it (the highest priority, then the last), which must agree. For
// locals, `// ^ def LABEL` names a definition and `// ^ ref LABEL` (or `ref -`) the definition that
// a reference resolves to (or none).

#include "vesk/grammar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string queries_dir = VESK_QUERIES_DIR;
const std::string fixtures_dir = VESK_QUERY_FIXTURES_DIR;

struct QueryDeleter {
  void operator()(TSQuery *q) const { ts_query_delete(q); }
};
struct CursorDeleter {
  void operator()(TSQueryCursor *c) const { ts_query_cursor_delete(c); }
};
struct TreeDeleter {
  void operator()(TSTree *t) const { ts_tree_delete(t); }
};
struct ParserDeleter {
  void operator()(TSParser *p) const { ts_parser_delete(p); }
};
using QueryPtr = std::unique_ptr<TSQuery, QueryDeleter>;
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const char *error_name(TSQueryError error) {
  switch (error) {
    case TSQueryErrorSyntax: return "syntax error";
    case TSQueryErrorNodeType: return "unknown node kind";
    case TSQueryErrorField: return "unknown field";
    case TSQueryErrorCapture: return "unknown capture";
    case TSQueryErrorStructure: return "impossible structure";
    case TSQueryErrorLanguage: return "incompatible language";
    default: return "no error";
  }
}

// The query file compiled against the grammar, or a message naming the line and column at fault.
struct Compiled {
  QueryPtr query;
  std::string error;
};

Compiled compile(const std::string &name) {
  const std::string path = queries_dir + "/" + name + ".scm";
  const std::string source = read_file(path);
  if (source.empty()) return {nullptr, path + " is missing or empty"};
  uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  QueryPtr query(ts_query_new(vesk::grammar::language(), source.data(), static_cast<uint32_t>(source.size()),
                              &offset, &error));
  if (query) return {std::move(query), {}};
  const std::string before = source.substr(0, offset);
  const auto line = std::count(before.begin(), before.end(), '\n') + 1;
  const auto column = offset - (before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1) + 1;
  const auto line_end = source.find('\n', offset);
  return {nullptr, path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + error_name(error) +
                       " at `" + source.substr(offset, line_end == std::string::npos ? std::string::npos : line_end - offset) +
                       "`"};
}

std::string string_value(const TSQuery *query, uint32_t id) {
  uint32_t length = 0;
  const char *text = ts_query_string_value_for_id(query, id, &length);
  return std::string(text, length);
}

std::string capture_name(const TSQuery *query, uint32_t id) {
  uint32_t length = 0;
  const char *text = ts_query_capture_name_for_id(query, id, &length);
  return std::string(text, length);
}

// The `#set!` properties of each pattern. Queries may use no other predicate: a filtering
// predicate would need an evaluation here, or the fixtures would not show what editors show.
struct Properties {
  std::vector<std::map<std::string, std::string>> of_pattern;
  std::vector<std::string> unsupported;
};

Properties properties_of(const TSQuery *query) {
  Properties out;
  for (uint32_t pattern = 0; pattern < ts_query_pattern_count(query); pattern++) {
    auto &properties = out.of_pattern.emplace_back();
    uint32_t count = 0;
    const TSQueryPredicateStep *steps = ts_query_predicates_for_pattern(query, pattern, &count);
    std::vector<const TSQueryPredicateStep *> predicate;
    for (uint32_t i = 0; i < count; i++) {
      if (steps[i].type != TSQueryPredicateStepTypeDone) {
        predicate.push_back(&steps[i]);
        continue;
      }
      const std::string op = string_value(query, predicate.front()->value_id);
      if (op == "set!" && predicate.size() == 3 && predicate[1]->type == TSQueryPredicateStepTypeString &&
          predicate[2]->type == TSQueryPredicateStepTypeString) {
        properties[string_value(query, predicate[1]->value_id)] = string_value(query, predicate[2]->value_id);
      } else {
        out.unsupported.push_back("#" + op + " in pattern " + std::to_string(pattern));
      }
      predicate.clear();
    }
  }
  return out;
}

TreePtr parse(const std::string &text) {
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  EXPECT_TRUE(ts_parser_set_language(parser.get(), vesk::grammar::language()));
  return TreePtr(ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
}

bool has_error(TSNode node) { return ts_node_has_error(node); }

struct Capture {
  std::string name;
  TSNode node;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t pattern = 0;
  int priority = 100;
  uint32_t order = 0;
};

// Every capture, in the order the query cursor hands them to a highlighter; `order` counts from 0.
std::vector<Capture> captures_of(const TSQuery *query, const Properties &properties, TSNode root) {
  std::unique_ptr<TSQueryCursor, CursorDeleter> cursor(ts_query_cursor_new());
  ts_query_cursor_exec(cursor.get(), query, root);
  std::vector<Capture> out;
  TSQueryMatch match;
  uint32_t index = 0;
  while (ts_query_cursor_next_capture(cursor.get(), &match, &index)) {
    const auto &props = properties.of_pattern[match.pattern_index];
    const auto priority = props.find("priority");
    const TSNode node = match.captures[index].node;
    out.push_back(Capture{capture_name(query, match.captures[index].index), node, ts_node_start_byte(node),
                          ts_node_end_byte(node), match.pattern_index,
                          priority == props.end() ? 100 : std::stoi(priority->second),
                          static_cast<uint32_t>(out.size())});
  }
  return out;
}

// One `// ^ ...` or `// <- ...` assertion: where, and the words after the marker.
struct Assertion {
  uint32_t line = 0;    // one-based line of the assertion itself, for messages
  uint32_t row = 0;     // zero-based row it points into
  uint32_t byte = 0;    // byte offset in the text it points at
  std::vector<std::string> words;
};

// The byte offset of `column` (counted in bytes, as tree-sitter counts columns) of the line that
// starts at `line_start`.
uint32_t byte_at_column(const std::string &text, uint32_t line_start, uint32_t column) {
  const size_t line_end = std::min(text.find('\n', line_start), text.size());
  return static_cast<uint32_t>(std::min<size_t>(line_start + column, line_end));
}

std::vector<Assertion> assertions_in(const std::string &text) {
  std::vector<Assertion> out;
  std::optional<std::pair<uint32_t, uint32_t>> target;  // row and start byte of the line pointed into
  uint32_t row = 0;
  for (size_t start = 0; start < text.size(); row++) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t slashes = line.find_first_not_of(' ');
    bool is_assertion = false;
    if (slashes != std::string::npos && line.compare(slashes, 2, "//") == 0 && target) {
      const size_t marker = line.find_first_not_of(' ', slashes + 2);
      std::vector<uint32_t> columns;
      size_t rest = std::string::npos;
      if (marker != std::string::npos && line.compare(marker, 2, "<-") == 0) {
        columns.push_back(static_cast<uint32_t>(slashes));
        rest = marker + 2;
      } else if (marker != std::string::npos && line[marker] == '^') {
        rest = marker;
        while (rest < line.size() && line[rest] == '^') columns.push_back(static_cast<uint32_t>(rest++));
      }
      if (!columns.empty()) {
        is_assertion = true;
        std::istringstream words(line.substr(rest));
        std::vector<std::string> list;
        for (std::string word; words >> word;) list.push_back(word);
        for (uint32_t column : columns) {
          out.push_back(Assertion{row + 1, target->first, byte_at_column(text, target->second, column), list});
        }
      }
    }
    if (!is_assertion) target = {row, static_cast<uint32_t>(start)};
    start = end + 1;
  }
  return out;
}

std::string where(const Assertion &a) {
  return "fixture line " + std::to_string(a.line) + " (points at line " + std::to_string(a.row + 1) + ")";
}

// The captures on the innermost captured node around `byte`.
std::vector<const Capture *> innermost_at(const std::vector<Capture> &captures, uint32_t byte) {
  std::vector<const Capture *> around;
  for (const Capture &c : captures) {
    if (c.start <= byte && byte < c.end) around.push_back(&c);
  }
  if (around.empty()) return around;
  const auto *smallest = *std::min_element(around.begin(), around.end(), [](const Capture *a, const Capture *b) {
    return a->end - a->start < b->end - b->start;
  });
  std::vector<const Capture *> out;
  for (const Capture *c : around) {
    if (c->start == smallest->start && c->end == smallest->end) out.push_back(c);
  }
  return out;
}

// What the tree-sitter CLI shows (the capture the cursor hands over last) and what Neovim shows
// (the highest priority, then the capture handed over last) for the captures of one node.
std::pair<std::string, std::string> shown(const std::vector<const Capture *> &same_node) {
  const auto *last = *std::max_element(same_node.begin(), same_node.end(),
                                       [](const Capture *a, const Capture *b) { return a->order < b->order; });
  const auto *top = *std::max_element(same_node.begin(), same_node.end(), [](const Capture *a, const Capture *b) {
    return std::tie(a->priority, a->order) < std::tie(b->priority, b->order);
  });
  return {last->name, top->name};
}

struct Fixture {
  std::string text;
  TreePtr tree;
  Compiled compiled;
  Properties properties;
  std::vector<Capture> captures;
};

// Parses a fixture (which must parse without errors) and runs one query over it.
Fixture load(const std::string &query_name, const std::string &fixture_name) {
  Fixture f;
  f.text = read_file(fixtures_dir + "/" + fixture_name);
  EXPECT_FALSE(f.text.empty()) << fixture_name;
  f.tree = parse(f.text);
  EXPECT_FALSE(has_error(ts_tree_root_node(f.tree.get())))
      << fixture_name << " does not parse cleanly: " << ts_node_string(ts_tree_root_node(f.tree.get()));
  f.compiled = compile(query_name);
  if (!f.compiled.query) {
    ADD_FAILURE() << f.compiled.error;
    return f;
  }
  f.properties = properties_of(f.compiled.query.get());
  f.captures = captures_of(f.compiled.query.get(), f.properties, ts_tree_root_node(f.tree.get()));
  return f;
}

std::string kind_at(const Fixture &f, uint32_t byte) {
  TSNode node = ts_node_descendant_for_byte_range(ts_tree_root_node(f.tree.get()), byte, byte + 1);
  return ts_node_type(node);
}

TEST(Queries, EveryQueryCompilesAgainstTheGrammarAndUsesOnlyPropertySettings) {
  for (const char *name : {"highlights", "locals", "folds", "injections"}) {
    SCOPED_TRACE(name);
    Compiled compiled = compile(name);
    ASSERT_TRUE(compiled.query) << compiled.error;
    EXPECT_GT(ts_query_pattern_count(compiled.query.get()), 0u);
    const Properties properties = properties_of(compiled.query.get());
    EXPECT_TRUE(properties.unsupported.empty()) << properties.unsupported.front();
  }
}

// Asserts the shown capture at every annotated position of a fixture for one query.
void check_shown_captures(const std::string &query_name, const std::string &fixture_name) {
  const Fixture f = load(query_name, fixture_name);
  if (!f.compiled.query) return;
  const auto assertions = assertions_in(f.text);
  ASSERT_FALSE(assertions.empty());
  for (const Assertion &a : assertions) {
    ASSERT_EQ(a.words.size(), 1u) << where(a) << ": expected one capture name";
    const auto same_node = innermost_at(f.captures, a.byte);
    const std::string context = where(a) + ", at `" + kind_at(f, a.byte) + "`";
    if (same_node.empty()) {
      ADD_FAILURE() << context << ": expected " << a.words[0] << ", found no capture";
      continue;
    }
    const auto [last, top] = shown(same_node);
    EXPECT_EQ(last, a.words[0]) << context << " (last capture)";
    EXPECT_EQ(top, a.words[0]) << context << " (highest priority, then last capture)";
  }
}

TEST(Queries, HighlightsGiveEachConstructItsCapture) { check_shown_captures("highlights", "highlights.vks"); }

TEST(Queries, FoldsCoverTheFoldableRegions) { check_shown_captures("folds", "folds.vks"); }

TEST(Queries, InjectionsMarkPodBlocksAsPod) {
  check_shown_captures("injections", "injections.vks");
  const Fixture f = load("injections", "injections.vks");
  ASSERT_TRUE(f.compiled.query);
  ASSERT_FALSE(f.captures.empty());
  for (const Capture &c : f.captures) {
    EXPECT_EQ(f.properties.of_pattern[c.pattern].at("injection.language"), "pod") << ts_node_type(c.node);
  }
}

// Wherever the highlights capture one node more than once, every editor shows the same capture.
TEST(Queries, EditorsAgreeOnEveryHighlightOfTheFixture) {
  const Fixture f = load("highlights", "highlights.vks");
  std::map<std::pair<uint32_t, uint32_t>, std::vector<const Capture *>> by_range;
  for (const Capture &c : f.captures) by_range[{c.start, c.end}].push_back(&c);
  ASSERT_FALSE(by_range.empty());
  for (const auto &[range, same_node] : by_range) {
    const auto [last, top] = shown(same_node);
    EXPECT_EQ(last, top) << "`" << f.text.substr(range.first, range.second - range.first) << "` ("
                          << ts_node_type(same_node.front()->node) << ") at byte " << range.first;
  }
}

// Resolves every reference the way editors use locals: the innermost scope around the reference
// that defines the name before it, searching outwards.
TEST(Queries, LocalsResolveReferencesWithinTheAnalysisScopes) {
  const Fixture f = load("locals", "locals.vks");
  if (!f.compiled.query) return;
  std::vector<const Capture *> scopes, definitions, references;
  for (const Capture &c : f.captures) {
    if (c.name == "local.scope") scopes.push_back(&c);
    else if (c.name == "local.definition") definitions.push_back(&c);
    else if (c.name == "local.reference") references.push_back(&c);
    else ADD_FAILURE() << "unexpected capture @" << c.name;
  }
  const auto text_of = [&f](const Capture *c) { return f.text.substr(c->start, c->end - c->start); };
  const auto innermost_scope = [&](const Capture *c) {
    const Capture *best = nullptr;
    for (const Capture *s : scopes) {
      if (s->start <= c->start && c->end <= s->end && (!best || s->end - s->start < best->end - best->start)) {
        best = s;
      }
    }
    return best;
  };
  const auto at = [](const std::vector<const Capture *> &list, uint32_t byte) -> const Capture * {
    for (const Capture *c : list) {
      if (c->start <= byte && byte < c->end) return c;
    }
    return nullptr;
  };
  const auto is_definition = [&](const Capture *c) {
    return std::any_of(definitions.begin(), definitions.end(),
                       [c](const Capture *d) { return d->start == c->start && d->end == c->end; });
  };
  const auto resolve = [&](const Capture *reference) -> const Capture * {
    std::vector<const Capture *> around;
    for (const Capture *s : scopes) {
      if (s->start <= reference->start && reference->end <= s->end) around.push_back(s);
    }
    std::sort(around.begin(), around.end(),
              [](const Capture *a, const Capture *b) { return a->end - a->start < b->end - b->start; });
    for (const Capture *scope : around) {
      const Capture *found = nullptr;
      for (const Capture *d : definitions) {
        if (innermost_scope(d) == scope && d->start <= reference->start && text_of(d) == text_of(reference) &&
            (!found || d->start > found->start)) {
          found = d;
        }
      }
      if (found) return found;
    }
    return nullptr;
  };

  const auto assertions = assertions_in(f.text);
  std::map<uint32_t, std::string> label_of_definition;
  for (const Assertion &a : assertions) {
    ASSERT_EQ(a.words.size(), 2u) << where(a) << ": expected `def LABEL` or `ref LABEL`";
    ASSERT_TRUE(a.words[0] == "def" || a.words[0] == "ref") << where(a) << ": expected `def LABEL` or `ref LABEL`";
    if (a.words[0] != "def") continue;
    const Capture *d = at(definitions, a.byte);
    if (!d) {
      ADD_FAILURE() << where(a) << ": no definition at `" << kind_at(f, a.byte) << "`";
      continue;
    }
    label_of_definition[d->start] = a.words[1];
  }
  int checked = 0;
  for (const Assertion &a : assertions) {
    if (a.words[0] != "ref") continue;
    const Capture *r = at(references, a.byte);
    if (!r || is_definition(r)) {
      ADD_FAILURE() << where(a) << ": no reference at `" << kind_at(f, a.byte) << "`";
      continue;
    }
    const Capture *d = resolve(r);
    std::string found = "-";
    if (d) {
      const auto label = label_of_definition.find(d->start);
      found = label == label_of_definition.end() ? "an unlabelled definition at byte " + std::to_string(d->start)
                                                 : label->second;
    }
    EXPECT_EQ(found, a.words[1]) << where(a) << ": `" << text_of(r) << "`";
    checked++;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
