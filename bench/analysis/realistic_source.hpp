// A generated VeskScript module of a given size that looks like real code: imports, POD and
// comments, classes with fields and methods, functions with loops, lambdas, dictionaries,
// exceptions and switches.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace vesk::bench {

std::string realistic_source(std::size_t lines);

// The yardstick of every ratio: one raw tree-sitter parse of `text` per iteration.
void raw_parse_iterations(benchmark::State& state, const std::string& text);

}  // namespace vesk::bench
