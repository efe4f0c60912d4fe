// The reserved words of VeskScript: 34 keywords and six builtin statement words. Shared by the
// semantic checks, completion and rename.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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

// Every reserved word is 2 to 8 bytes long and starts with a lower-case letter, so most names
// are ruled out before the tables are searched.
inline constexpr std::size_t shortest_reserved_word = 2;
inline constexpr std::size_t longest_reserved_word = 8;
static_assert(std::ranges::all_of(reserved_keywords, [](std::string_view word) {
    return word.size() >= shortest_reserved_word && word.size() <= longest_reserved_word && word[0] >= 'a' &&
           word[0] <= 'z';
}));
static_assert(std::ranges::all_of(builtin_statement_words, [](std::string_view word) {
    return word.size() >= shortest_reserved_word && word.size() <= longest_reserved_word && word[0] >= 'a' &&
           word[0] <= 'z';
}));

// Any of the 40 words that can never name a declaration.
constexpr bool is_reserved_word(std::string_view word) {
    if (word.size() < shortest_reserved_word || word.size() > longest_reserved_word || word[0] < 'a' ||
        word[0] > 'z') {
        return false;
    }
    return is_reserved_keyword(word) || is_builtin_statement_word(word);
}

}  // namespace vesk::analysis
