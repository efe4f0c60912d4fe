// A generated VeskScript module of a given size that looks like real code: imports, POD and
// comments, classes with fields and methods, functions with loops, lambdas, dictionaries,
// exceptions and switches.
#pragma once

#include <cstddef>
#include <string>

namespace vesk::bench {

std::string realistic_source(std::size_t lines);

}  // namespace vesk::bench
