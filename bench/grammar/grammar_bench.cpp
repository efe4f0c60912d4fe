// Parse throughput of the VeskScript grammar on a generated, realistic source file,
// and parse time on pathological shapes. Prints the parser's table sizes first.

#include "vesk/grammar.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

struct ParserDeleter {
  void operator()(TSParser *p) const { ts_parser_delete(p); }
};
using ParserPtr = std::unique_ptr<TSParser, ParserDeleter>;

ParserPtr make_parser() {
  ParserPtr parser(ts_parser_new());
  ts_parser_set_language(parser.get(), vesk::grammar::language());
  return parser;
}

// A small deterministic generator, so every run parses the same text.
struct Rng {
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  uint32_t next(uint32_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state % bound);
  }
};

// One module's worth of typical code: imports, POD, a class with fields and
// methods, functions with control flow, literals, templates and lambdas.
void append_module(std::string &out, int index, Rng &rng) {
  const std::string n = std::to_string(index);
  out += "from std/io try import Reader, write as out_" + n + ";\n";
  out += "from app/util" + n + " import *;\n\n";
  out += "=head1 NAME\n\nModule" + n + " - generated for the benchmark\n\n=cut\n\n";
  out += "// The record type of module " + n + ".\n";
  out += "class Record" + n + " extends Base with Printable, Comparable {\n";
  out += "  let Int id with get, set := 0;\n";
  out += "  const Str name with get;\n";
  out += "  let parent but weak;\n";
  out += "  static method create(Int id, Str name, ...rest) -> Record" + n + " {\n";
  out += "    let r := new Record" + n + "(id: id, name: name);\n";
  out += "    r.tags := [1, 2, 3, ...rest];\n";
  out += "    return r;\n";
  out += "  }\n";
  out += "  method describe() {\n";
  out += "    return `Record ${self.id}: ${self.name.uc()} (${length self.tags} tags)`;\n";
  out += "  }\n";
  out += "}\n\n";
  out += "async function process" + n + "(items, Int limit := 10, opts?) {\n";
  out += "  let { verbose, 'depth' d := 1 } := opts ?: {};\n";
  out += "  let total := 0;\n";
  out += "  for (let item in items) {\n";
  out += "    if (item.size > limit and not item.skip) {\n";
  out += "      total += item.size * 2 - (item.weight ** 2) / 3;\n";
  out += "    } else if (item ~ /^x[0-9]+$/i) {\n";
  out += "      next;\n";
  out += "    } else {\n";
  out += "      warn \"skipping\", item.name if verbose;\n";
  out += "    }\n";
  out += "  }\n";
  out += "  switch (total : gt) {\n";
  out += "    case 100, 200: say 'big';\n";
  out += "    case eq 0: say 'none';\n";
  out += "    default: say total;\n";
  out += "  }\n";
  out += "  try { await fetch(items{key}, timeout: 5); } catch (IOError e) { die e.message; }\n";
  out += "  let squares := items.map(fn x -> (x * x)).filter(-> (^^ mod 2 == 0));\n";
  out += "  let h := {alpha: 1, 'beta': [1, 2], gamma: {{x: 1, y: 2}}, typeof: << 1, 2 >>};\n";
  out += "  squares |> sum |> print;\n";
  out += "  return total + " + std::to_string(rng.next(1000)) + ";\n";
  out += "}\n\n";
  out += "x" + n + " := process" + n + "(load(\"data" + n + ".json\"), 5)\n";
  out += "y" + n + " := x" + n + "[1:2] _ \"\"\"multi\nline\"\"\" _ '" + n + "';\n\n";
}

std::string realistic_source(std::size_t bytes) {
  std::string out;
  Rng rng;
  out += "#!/usr/bin/env vesk\n";
  for (int i = 0; out.size() < bytes; i++) append_module(out, i, rng);
  return out;
}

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

void parse_text(benchmark::State &state, const std::string &text) {
  ParserPtr parser = make_parser();
  for (auto _ : state) {
    TSTree *tree = ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size()));
    benchmark::DoNotOptimize(tree);
    ts_tree_delete(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["input_bytes"] = static_cast<double>(text.size());
}

void BM_RealisticSource(benchmark::State &state) {
  static const std::string text = realistic_source(5 * 1024 * 1024);
  parse_text(state, text);
}
BENCHMARK(BM_RealisticSource)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
  const std::string text = realistic_source(64 * 1024);
  ParserPtr parser = make_parser();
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
    const std::string text = realistic_source(5 * 1024 * 1024);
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
