/*
 * Returns the VeskScript language object produced by tree_sitter_vesk through the vesk::grammar
 * namespace.
 */
#include "vesk/grammar.hpp"

namespace vesk::grammar {

const TSLanguage *language() { return tree_sitter_vesk(); }

}  // namespace vesk::grammar
