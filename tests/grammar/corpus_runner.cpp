// Runs the grammar's corpus tests over the tree-sitter runtime.
//
// A corpus file holds cases in tree-sitter's corpus format:
//
//   ====================
//   case name
//   :error                (optional attribute lines)
//   ====================
//   source text
//   ---
//   (expected (tree))
//
// The expected tree is compared with the parsed tree as ts_node_string prints it
// (named nodes, field names, MISSING and ERROR nodes), after normalising white space.
// A case marked :error passes when the tree contains an error; its expected tree, if
// given, must match too.
//
// Usage:
//   vesk_grammar_corpus DIR_OR_FILE...      run every *.txt case, print a summary
//   vesk_grammar_corpus --update FILE...    rewrite the expected trees from the parser
//   vesk_grammar_corpus --parse FILE        print the tree of one source file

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

struct Case {
  std::string name;
  bool expect_error = false;
  bool skip = false;
  std::string source;
  std::string expected;
  // Lines of the file [header_begin, expected_end) that this case occupies.
  std::size_t header_begin = 0;
  std::size_t divider_line = 0;
  std::size_t expected_end = 0;
};

bool is_rule_line(std::string_view line, char c) {
  if (line.size() < 3) return false;
  return std::all_of(line.begin(), line.end(), [c](char x) { return x == c; });
}

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : text) {
    if (c == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r')) b++;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) e--;
  return std::string(s.substr(b, e - b));
}

// Parses the cases of one corpus file. Returns nullopt and reports on a malformed file.
std::optional<std::vector<Case>> parse_corpus(const std::vector<std::string> &lines, const std::string &path) {
  std::vector<Case> cases;
  std::size_t i = 0;
  while (i < lines.size() && trim(lines[i]).empty()) i++;
  while (i < lines.size()) {
    if (!is_rule_line(lines[i], '=')) {
      std::cerr << path << ":" << i + 1 << ": expected a header line of '='\n";
      return std::nullopt;
    }
    Case c;
    c.header_begin = i;
    i++;
    std::vector<std::string> name_lines;
    while (i < lines.size() && !is_rule_line(lines[i], '=')) {
      const std::string &line = lines[i];
      if (line == ":error") {
        c.expect_error = true;
      } else if (line == ":skip") {
        c.skip = true;
      } else if (!line.empty() && line[0] == ':') {
        // Other attributes (languages, platforms) do not apply here.
      } else {
        name_lines.push_back(line);
      }
      i++;
    }
    if (i >= lines.size()) {
      std::cerr << path << ":" << c.header_begin + 1 << ": unterminated header\n";
      return std::nullopt;
    }
    for (const auto &n : name_lines) c.name += (c.name.empty() ? "" : " ") + trim(n);
    i++;  // closing header line
    std::size_t source_begin = i;
    while (i < lines.size() && !is_rule_line(lines[i], '-')) i++;
    if (i >= lines.size()) {
      std::cerr << path << ":" << c.header_begin + 1 << ": case '" << c.name << "' has no '---' divider\n";
      return std::nullopt;
    }
    c.divider_line = i;
    // The source is the text between the header and the divider, without the
    // line feed that precedes the divider.
    for (std::size_t k = source_begin; k < i; k++) {
      c.source += lines[k];
      if (k + 1 < i) c.source += '\n';
    }
    i++;
    std::size_t expected_begin = i;
    while (i < lines.size() && !is_rule_line(lines[i], '=')) i++;
    for (std::size_t k = expected_begin; k < i; k++) c.expected += lines[k] + "\n";
    c.expected_end = i;
    cases.push_back(std::move(c));
  }
  return cases;
}

// Collapses white space, drops ';' comments and the blanks after '(' and before ')'.
std::string normalise(std::string_view sexp) {
  std::string out;
  bool pending_space = false;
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
        starts_child = k > j && sexp[k - 1] == ':';
      }
      if (starts_child) {
        out.push_back('\n');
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

ParseResult parse(TSParser *parser, const std::string &source) {
  TSTree *tree = ts_parser_parse_string(parser, nullptr, source.data(), static_cast<uint32_t>(source.size()));
  TSNode root = ts_tree_root_node(tree);
  char *text = ts_node_string(root);
  ParseResult result{text, ts_node_has_error(root)};
  std::free(text);
  ts_tree_delete(tree);
  return result;
}

std::optional<std::string> read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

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
    if (!text) {
      std::cerr << file.string() << ": cannot read\n";
      failed++;
      continue;
    }
    auto cases = parse_corpus(split_lines(*text), file.string());
    if (!cases) {
      failed++;
      continue;
    }
    for (const auto &c : *cases) {
      if (c.skip) {
        skipped++;
        continue;
      }
      ParseResult r = parse(parser, c.source);
      std::string expected = normalise(c.expected);
      bool ok = true;
      std::string why;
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
  return failed == 0 ? 0 : 1;
}

int update(TSParser *parser, const std::vector<std::string> &args) {
  for (const auto &file : corpus_files(args)) {
    auto text = read_file(file);
    if (!text) return 1;
    auto lines = split_lines(*text);
    auto cases = parse_corpus(lines, file.string());
    if (!cases) return 1;
    std::string out;
    for (const auto &c : *cases) {
      for (std::size_t k = c.header_begin; k <= c.divider_line; k++) out += lines[k] + "\n";
      ParseResult r = parse(parser, c.source);
      out += "\n" + pretty(r.sexp) + "\n\n";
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
  if (!ts_parser_set_language(parser.get(), vesk::grammar::language())) {
    std::cerr << "the VeskScript language does not load into this runtime\n";
    return 1;
  }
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
