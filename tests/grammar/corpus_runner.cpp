// Runs the grammar's corpus tests over the tree-sitter runtime.
//
// A corpus file holds cases in tree-sitter's corpus format (read by testing/corpus.hpp).
// The expected tree is compared with the parsed tree as ts_node_string prints it
// (named nodes, field names, MISSING and ERROR nodes), after normalising white space.
// A case marked :error passes when the tree contains an error; its expected tree, if
// given, must match too.
//
// Usage:
//   vesk_grammar_corpus DIR_OR_FILE...      run every *.txt case, print a summary
//   vesk_grammar_corpus --update FILE...    rewrite the expected trees from the parser
//   vesk_grammar_corpus --parse FILE        print the tree of one source file

#include "testing/corpus.hpp"
#include "vesk/grammar.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vesk::test::corpus_cases;
using vesk::test::corpus_lines;

// Collapses white space, drops ';' comments and the blanks after '(' and before ')'.
std::string normalise(std::string_view sexp) {
  // pending_space collapses each run of white space or comment into at most one space. The space
  // is dropped at the start, after '(' and before ')'. For example, "( a\n  (b) ; x\n)" becomes
  // "(a (b))".
  std::string out;
  bool pending_space = false;
  bool in_string = false;
  for (std::size_t i = 0; i < sexp.size(); i++) {
    char c = sexp[i];
    // Inside a quoted string everything is copied as is, and a backslash carries the next
    // character along so an escaped quote does not end the string.
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < sexp.size()) {
        out.push_back(sexp[++i]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    // A comment runs to the end of its line and counts as white space.
    if (c == ';') {
      while (i < sexp.size() && sexp[i] != '\n') i++;
      pending_space = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      pending_space = true;
      continue;
    }
    if (pending_space && !out.empty() && out.back() != '(' && c != ')') out.push_back(' ');
    pending_space = false;
    out.push_back(c);
    if (c == '"') in_string = true;
  }
  return out;
}

// Indents an S-expression one node per line, the way corpus files are written.
std::string pretty(std::string_view sexp) {
  // A line break and an indent go before each child node and each field name; other tokens stay on
  // their line. For example, "(a b: (c))" becomes "(a\n  b: (c))". The space after "b:" stays
  // because after_field holds.
  std::string out;
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < sexp.size(); i++) {
    char c = sexp[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < sexp.size()) {
        out.push_back(sexp[++i]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    if (c == ' ') {
      // A break before every child node or field name; "MISSING" and
      // ERROR contents stay with their node.
      std::size_t j = i + 1;
      bool after_field = !out.empty() && out.back() == ':';
      bool starts_child = !after_field && j < sexp.size() && sexp[j] == '(';
      if (!starts_child) {
        std::size_t k = j;
        while (k < sexp.size() && sexp[k] != ' ' && sexp[k] != ')' && sexp[k] != '(') k++;
        // A token such as "name:" ending in a colon is a field name and also starts a new line.
        starts_child = k > j && sexp[k - 1] == ':';
      }
      if (starts_child) {
        out.push_back('\n');
        // The indent is two spaces per open parenthesis at that point, so a child sits two spaces
        // deeper than its parent's opening line.
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        continue;
      }
    }
    if (c == '(') depth++;
    if (c == ')') depth--;
    out.push_back(c);
  }
  return out;
}

struct ParseResult {
  std::string sexp;
  bool has_error = false;
};

// The tree and the string from ts_node_string are both released before returning; the result keeps
// its own copy of the text.
ParseResult parse(TSParser *parser, std::string_view source) {
  TSTree *tree = ts_parser_parse_string(parser, nullptr, source.data(), static_cast<uint32_t>(source.size()));
  TSNode root = ts_tree_root_node(tree);
  char *text = ts_node_string(root);
  ParseResult result{text, ts_node_has_error(root)};
  std::free(text);
  ts_tree_delete(tree);
  return result;
}

// An unopenable file gives nullopt, so callers can report it.
std::optional<std::string> read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A directory contributes only its own regular *.txt files, not those of subdirectories. Other
// arguments are taken as given, whatever their extension. The sort covers all arguments together,
// so files run in one stable order.
std::vector<std::filesystem::path> corpus_files(const std::vector<std::string> &args) {
  std::vector<std::filesystem::path> files;
  for (const auto &arg : args) {
    std::filesystem::path p(arg);
    if (std::filesystem::is_directory(p)) {
      for (const auto &entry : std::filesystem::directory_iterator(p)) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
      }
    } else {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct ParserDeleter {
  void operator()(TSParser *p) const { ts_parser_delete(p); }
};

int run(TSParser *parser, const std::vector<std::string> &args) {
  int passed = 0, failed = 0, skipped = 0;
  auto files = corpus_files(args);
  if (files.empty()) {
    std::cerr << "no corpus files found\n";
    return 1;
  }
  for (const auto &file : files) {
    auto text = read_file(file);
    // An unreadable or malformed file counts as one failure, and the run goes on with the next
    // file.
    if (!text) {
      std::cerr << file.string() << ": cannot read\n";
      failed++;
      continue;
    }
    auto cases = corpus_cases(corpus_lines(*text), file.string());
    if (!cases) {
      std::cerr << cases.error() << "\n";
      failed++;
      continue;
    }
    for (const auto &c : *cases) {
      if (c.skip) {
        skipped++;
        continue;
      }
      ParseResult r = parse(parser, c.parsed_source());
      std::string expected = normalise(c.expected);
      bool ok = true;
      std::string why;
      // For a case marked :error an empty expected tree only requires an error. A non-empty one
      // must also match.
      if (c.expect_error) {
        if (!r.has_error) {
          ok = false;
          why = "expected a syntax error, the tree has none";
        } else if (!expected.empty() && expected != r.sexp) {
          ok = false;
          why = "tree differs";
        }
      } else if (expected != r.sexp) {
        ok = false;
        why = "tree differs";
      }
      if (ok) {
        passed++;
      } else {
        failed++;
        std::cout << "FAIL " << file.filename().string() << ": " << c.name << " (" << why << ")\n"
                  << "  expected: " << expected << "\n"
                  << "  actual:   " << r.sexp << "\n";
      }
    }
  }
  std::cout << passed << " passed, " << failed << " failed";
  if (skipped) std::cout << ", " << skipped << " skipped";
  std::cout << "\n";
  // Exit status 1 if any case or file failed, even when others passed.
  return failed == 0 ? 0 : 1;
}

// Each case's lines from header_begin through divider_line are copied unchanged. Only the expected
// tree is replaced, with the parser's tree printed by pretty.
int update(TSParser *parser, const std::vector<std::string> &args) {
  for (const auto &file : corpus_files(args)) {
    auto text = read_file(file);
    // An unreadable file stops the update with status 1; files already rewritten stay rewritten.
    if (!text) return 1;
    auto lines = corpus_lines(*text);
    auto cases = corpus_cases(lines, file.string());
    if (!cases) {
      std::cerr << cases.error() << "\n";
      return 1;
    }
    std::string out;
    for (const auto &c : *cases) {
      for (std::size_t k = c.header_begin; k <= c.divider_line; k++) out += lines[k] + "\n";
      ParseResult r = parse(parser, c.parsed_source());
      out += "\n" + pretty(r.sexp) + "\n\n";
      // A case whose :error mark disagrees with the parse is reported, but its file is rewritten
      // anyway.
      if (c.expect_error != r.has_error) {
        std::cerr << file.filename().string() << ": " << c.name
                  << (r.has_error ? ": has a syntax error\n" : ": has no syntax error\n");
      }
    }
    while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    std::ofstream(file, std::ios::binary) << out;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  // ts_parser_set_language fails when the grammar's ABI version is not supported by the linked
  // runtime.
  if (!ts_parser_set_language(parser.get(), vesk::grammar::language())) {
    std::cerr << "the VeskScript language does not load into this runtime\n";
    return 1;
  }
  // --parse applies only with exactly one file after it.
  if (!args.empty() && args[0] == "--parse" && args.size() == 2) {
    auto text = read_file(args[1]);
    if (!text) return 1;
    std::cout << pretty(parse(parser.get(), *text).sexp) << "\n";
    return 0;
  }
  if (!args.empty() && args[0] == "--update") {
    return update(parser.get(), std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (args.empty()) {
    std::cerr << "usage: vesk_grammar_corpus [--update] DIR_OR_FILE... | --parse FILE\n";
    return 2;
  }
  return run(parser.get(), args);
}
