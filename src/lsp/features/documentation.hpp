// Reading rendered module documentation: the part of a module's markdown that describes one
// symbol, for hovers on that symbol.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::lsp {

// Whether a heading text after its "function ", "method " or "class " word names the symbol:
// the symbol itself, or the symbol followed by a character that cannot continue an identifier
// (support/identifier_text.hpp). "greet(name)" names greet; "greeting" and "greet²" do not.
bool heading_suffix_matches_symbol(std::string_view text, std::string_view symbol);

// The level (1 to 6) of a markdown heading line: after leading white space, exactly that many
// "#" followed by a space, and a non-empty heading text. Nothing for any other line.
std::optional<int> markdown_heading_level(std::string_view line);

// The section of the markdown that documents `symbol`: from the first heading naming it (the
// symbol, or "function", "method" or "class" followed by it, backquotes around the heading text
// ignored) up to the next heading of the same or a higher level, trimmed. The whole markdown
// when no heading gives a non-empty section.
std::string symbol_documentation_section(std::string_view markdown, std::string_view symbol);

}  // namespace vesk::lsp
