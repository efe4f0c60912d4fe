// Parse throughput of the VeskScript grammar on a generated, realistic source file,
// and parse time on pathological shapes. Prints the parser's table sizes first.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "common/raw_parse.hpp"
#include "common/sources.hpp"
#include "vesk/grammar.hpp"

namespace {

std::string nested_parentheses(int depth) {
  std::string out = "x := ";
  out.append(static_cast<std::size_t>(depth), '(');
  out += "1";
  out.append(static_cast<std::size_t>(depth), ')');
  out += ";\n";
  return out;
}

// Operands joined by operators of many levels in turn.
std::string operator_chain(int operands) {
  static const char *const ops[] = {" + ", " * ", " or ", " == ", " ** ", " |> ", " ... ", " & ",
                                    " << ", " _ ", " ?: ", " - ", " / ", " and ", " < ", " ◁ "};
  std::string out = "x := a0";
  for (int i = 1; i < operands; i++) {
    out += ops[i % 16];
    out += "a" + std::to_string(i);
  }
  out += ";\n";
  return out;
}

std::string stray_comma_calls(int arguments) {
  std::string out = "f(";
  for (int i = 0; i < arguments; i++) {
    out += (i % 3 == 0) ? ",," : " ";
    out += "a" + std::to_string(i);
    if (i % 7 == 0) out += " k: v";
  }
  out += ",);\n";
  return out;
}

// Unterminated strings and templates on every line, POD openers closed on the
// next line, and one final opener that runs to the end.
std::string unterminated_strings_and_pod(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; i++) {
    switch (i % 4) {
      case 0: out += "x := \"unterminated string\n"; break;
      case 1: out += "y := 'also open\n"; break;
      case 2: out += "=pod opener\n  =cut indented does not close\n=cut\n"; break;
      default: out += "z := `template ${ open\n"; break;
    }
  }
  out += "=pod the last opener has no cut\nx := 1;\n";
  return out;
}

// Lines that each open a block comment that never closes: every opener makes the
// lexer look for a close up to the end of the input before it falls back, so the
// cost grows with the square of the number of such lines.
std::string unclosed_block_comments(int lines) {
  std::string out;
  for (int i = 0; i < lines; i++) out += "w := /* never closed /\n";
  return out;
}

// Declarations and expressions whose names are not ASCII: accented Latin, Greek and Cyrillic
// (`wide` false), or CJK ideographs, Hangul syllables and letters beyond the basic plane.
std::string non_ascii_names(std::size_t bytes, bool wide) {
  static const char *const narrow_names[] = {"caf\u00e9", "gr\u00f6\u00dfe", "\u03b1\u03b2\u03b3", "\u0436\u0443\u043a"};
  static const char *const wide_names[] = {"\u540d\u524d", "\ud55c\uae00", "\U0001d400\U0001d401", "\u9762\u7a4d\u00b2"};
  const char *const *names = wide ? wide_names : narrow_names;
  const auto name = [&](int k) { return std::string(names[k % 4]) + std::to_string(k); };
  std::string out;
  for (int i = 0; out.size() < bytes; i++) {
    out += "let " + name(i) + " := " + name(i + 1) + " + " + name(i + 2) + " * f(" + name(i + 3) + ");\n";
  }
  return out;
}

void parse_text(benchmark::State &state, const std::string &text) {
  vesk::bench::RawParser parser;
  for (auto _ : state) parser.parse(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["input_bytes"] = static_cast<double>(text.size());
}

void BM_RealisticSource(benchmark::State &state) {
  static const std::string text = vesk::bench::grammar_showcase_source(5 * 1024 * 1024);
  parse_text(state, text);
}
BENCHMARK(BM_RealisticSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NonAsciiNames(benchmark::State &state) {
  const std::string text = non_ascii_names(1024 * 1024, state.range(0) != 0);
  parse_text(state, text);
}
BENCHMARK(BM_NonAsciiNames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NestedParentheses(benchmark::State &state) {
  const std::string text = nested_parentheses(static_cast<int>(state.range(0)));
  parse_text(state, text);
}
BENCHMARK(BM_NestedParentheses)->Arg(10000)->Arg(500000)->Unit(benchmark::kMillisecond);

void BM_OperatorChain(benchmark::State &state) {
  const std::string text = operator_chain(static_cast<int>(state.range(0)));
  parse_text(state, text);
}
BENCHMARK(BM_OperatorChain)->Arg(10000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_StrayCommaArguments(benchmark::State &state) {
  const std::string text = stray_comma_calls(static_cast<int>(state.range(0)));
  parse_text(state, text);
}
BENCHMARK(BM_StrayCommaArguments)->Arg(10000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_UnterminatedStringsAndPod(benchmark::State &state) {
  const std::string text = unterminated_strings_and_pod(static_cast<std::size_t>(state.range(0)));
  parse_text(state, text);
}
BENCHMARK(BM_UnterminatedStringsAndPod)->Arg(64 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_UnclosedBlockComments(benchmark::State &state) {
  const std::string text = unclosed_block_comments(static_cast<int>(state.range(0)));
  parse_text(state, text);
}
BENCHMARK(BM_UnclosedBlockComments)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void report_tables() {
  const TSLanguage *language = vesk::grammar::language();
  std::error_code ec;
  auto size = std::filesystem::file_size(VESK_GRAMMAR_PARSER_C, ec);
  std::printf("vesk grammar: ABI %u, %u parse states, %u symbols, %u fields, parser.c %s bytes\n",
              ts_language_version(language), ts_language_state_count(language),
              ts_language_symbol_count(language), ts_language_field_count(language),
              ec ? "?" : std::to_string(size).c_str());
  // The throughput input must be valid code, or the figure measures error recovery.
  const std::string text = vesk::bench::grammar_showcase_source(64 * 1024);
  vesk::bench::RawParser parser;
  TSTree *tree = ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size()));
  TSNode root = ts_tree_root_node(tree);
  std::printf("generated source parses %s\n", ts_node_has_error(root) ? "WITH SYNTAX ERRORS" : "without errors");
  if (ts_node_has_error(root)) {
    // Show the source around the first error or missing node.
    TSNode node = root;
    while (true) {
      bool descended = false;
      for (uint32_t i = 0; i < ts_node_child_count(node); i++) {
        TSNode child = ts_node_child(node, i);
        if (ts_node_has_error(child) || ts_node_is_missing(child)) {
          node = child;
          descended = true;
          break;
        }
      }
      if (!descended || ts_node_is_error(node) || ts_node_is_missing(node)) break;
    }
    uint32_t at = ts_node_start_byte(node);
    uint32_t from = at > 200 ? at - 200 : 0;
    std::printf("first error at byte %u:\n%s<<<HERE>>>%s\n", at, text.substr(from, at - from).c_str(),
                text.substr(at, 100).c_str());
  }
  ts_tree_delete(tree);
}

}  // namespace

int main(int argc, char **argv) {
  // --dump-source FILE writes the generated throughput input, for inspection.
  if (argc == 3 && std::string(argv[1]) == "--dump-source") {
    std::FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    const std::string text = vesk::bench::grammar_showcase_source(5 * 1024 * 1024);
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  report_tables();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
