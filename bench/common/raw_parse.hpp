// The yardstick of every ratio the benchmarks print: a raw tree-sitter parse of the same text,
// from scratch, with no analysis after it.
#pragma once

#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <string>
#include <string_view>

namespace vesk::bench {

class RawParser {
public:
    RawParser();
    ~RawParser();
    RawParser(const RawParser&) = delete;
    RawParser& operator=(const RawParser&) = delete;

    // Parses `text` from scratch and drops the tree.
    void parse(std::string_view text);
    TSParser* get() const { return parser_; }

private:
    TSParser* parser_;
};

// One raw parse of `text` per iteration.
void raw_parse_iterations(benchmark::State& state, const std::string& text);

}  // namespace vesk::bench
