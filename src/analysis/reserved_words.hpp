// The reserved words of VeskScript: 34 keywords and six builtin statement words. Shared by the
// semantic checks, completion and rename.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace vesk::analysis {

inline constexpr std::array<std::string_view, 34> reserved_keywords = {
    "as", "async", "await", "but", "case", "catch", "class", "const", "default", "do", "else", "extends",
    "fn", "for", "from", "function", "if", "import", "in", "let", "method", "new", "return", "self",
    "spawn", "static", "super", "switch", "throw", "trait", "try", "unless", "while", "with",
};

inline constexpr std::array<std::string_view, 6> builtin_statement_words = {
    "assert", "debug", "die", "print", "say", "warn",
};

constexpr bool is_reserved_keyword(std::string_view word) {
    return std::find(reserved_keywords.begin(), reserved_keywords.end(), word) != reserved_keywords.end();
}

constexpr bool is_builtin_statement_word(std::string_view word) {
    return std::find(builtin_statement_words.begin(), builtin_statement_words.end(), word) !=
           builtin_statement_words.end();
}

// Any of the 40 words that can never name a declaration.
constexpr bool is_reserved_word(std::string_view word) {
    return is_reserved_keyword(word) || is_builtin_statement_word(word);
}

}  // namespace vesk::analysis
