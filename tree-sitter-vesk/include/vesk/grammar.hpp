#pragma once

// The VeskScript tree-sitter language.

#include <tree_sitter/api.h>

extern "C" const TSLanguage *tree_sitter_vesk(void);

namespace vesk::grammar {

// The language object to install in every parser; the same object on each call.
const TSLanguage *language();

}  // namespace vesk::grammar
