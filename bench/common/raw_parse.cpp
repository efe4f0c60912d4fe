/*
 * Owns one tree-sitter parser set to the grammar's language for its whole lifetime, and times one
 * full parse of the text per benchmark iteration.
 */
#include "common/raw_parse.hpp"

#include <cstdint>

#include "vesk/grammar.hpp"

namespace vesk::bench {

RawParser::RawParser() : parser_(ts_parser_new()) { ts_parser_set_language(parser_, grammar::language()); }

RawParser::~RawParser() { ts_parser_delete(parser_); }

// The null old tree forces a full parse. The tree is freed at once, so the timing holds only the
// parse.
void RawParser::parse(std::string_view text) {
    TSTree* tree = ts_parser_parse_string(parser_, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
    benchmark::DoNotOptimize(tree);
    ts_tree_delete(tree);
}

void raw_parse_iterations(benchmark::State& state, const std::string& text) {
    RawParser parser;
    for (auto _ : state) parser.parse(text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace vesk::bench
