// Identifier characters and case folding over UTF-8 text: the one definition of what a word of
// VeskScript source is, as the grammar's identifiers define it (Unicode letters and numbers and
// '_'), and of how names compare without case (Unicode simple case folding). On ASCII both are
// exactly the letters, digits and '_', and ASCII lower case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::support {

// Letters (general category L), numbers (N) and '_'.
bool is_identifier_character(char32_t scalar);

// Letters and '_': what an identifier starts with.
bool is_identifier_start(char32_t scalar);

// Bytes of the identifier character that starts at `byte`; 0 when none does (end of text,
// another character, invalid UTF-8, or `byte` inside a character).
std::size_t identifier_character_at(std::string_view text, std::size_t byte);

// Bytes of the identifier character that ends exactly at `byte`; 0 when none does.
std::size_t identifier_character_before(std::string_view text, std::size_t byte);

// Whether `text` is one identifier: a start character, then identifier characters.
bool is_identifier(std::string_view text);

// `text` with every character replaced by its simple case folding; invalid bytes unchanged.
std::string fold_case(std::string_view text);

}  // namespace vesk::support
