// Hover: fixed texts for keywords, builtin statements and operators, a short description of the
// document's own declarations, and the two lookups behind rendered documentation (the module path
// under the cursor and the file declaring the word under the cursor).
#include <algorithm>
#include <array>

#include "analysis/analyzer.hpp"
#include "analysis/feature_records.hpp"
#include "support/file_uri.hpp"

namespace vesk::analysis {

namespace {

// Pairs a word or operator spelling with its fixed hover text; the tables below are searched
// linearly by this word, and the first matching entry wins.
struct WordText {
    std::string_view word;
    std::string_view text;
};

// Consulted before word_operator_texts, so a word found here never reaches the operator table.
constexpr std::array<WordText, 40> keyword_texts = {{
    {"as", "Introduces an import alias."},
    {"async", "Marks work that may run asynchronously."},
    {"await", "Waits for an asynchronous result."},
    {"but", "Introduces traits composed into a class or trait declaration."},
    {"case", "Introduces a switch case branch."},
    {"catch", "Handles exceptions thrown by a try block."},
    {"class", "Declares a VeskScript class."},
    {"const", "Declares an immutable binding."},
    {"default", "Introduces the fallback switch branch."},
    {"do", "Introduces a do block or loop body."},
    {"else", "Introduces the alternative branch for if or for."},
    {"extends", "Introduces the superclass in a class declaration."},
    {"fn", "Introduces a short anonymous function literal."},
    {"for", "Iterates over values and may have an else branch."},
    {"from", "Starts a module import statement."},
    {"function", "Declares a named function or function predeclaration."},
    {"if", "Introduces a conditional branch."},
    {"import", "Imports symbols from a VeskScript module."},
    {"in", "Separates a loop variable from the iterated expression."},
    {"let", "Declares a mutable local binding."},
    {"method", "Declares a method inside a class or trait."},
    {"new", "Constructs a new object."},
    {"return", "Returns a value from the current function or method."},
    {"self", "Refers to the current object inside a method."},
    {"spawn", "Starts work in a separate asynchronous task."},
    {"static", "Marks a method as belonging to the class or trait itself."},
    {"super", "Refers to superclass behaviour from a method."},
    {"switch", "Selects one branch from a group of cases."},
    {"throw", "Throws an exception value."},
    {"trait", "Declares a VeskScript trait."},
    {"try", "Starts exception handling or an optional import."},
    {"unless", "Introduces a negated conditional branch."},
    {"while", "Repeats a block while a condition remains true."},
    {"with", "Introduces traits in compact class or trait declarations."},
    {"assert", "Checks a condition and fails when it is false."},
    {"debug", "Emits debugging output."},
    {"die", "Terminates by throwing an error."},
    {"print", "Writes output without automatically adding a newline."},
    {"say", "Writes output and adds a newline."},
    {"warn", "Emits a warning message."},
}};

// Word-spelled operators and builtin conversions, looked up only when the word under the cursor is
// not a keyword.
constexpr std::array<WordText, 15> word_operator_texts = {{
    {"or", "Logical or operator."},
    {"and", "Logical and operator."},
    {"not", "Logical negation operator."},
    {"eq", "String comparison operator."},
    {"ne", "String comparison operator."},
    {"lt", "String comparison operator."},
    {"le", "String comparison operator."},
    {"gt", "String comparison operator."},
    {"ge", "String comparison operator."},
    {"cmp", "String comparison operator."},
    {"mod", "Numeric modulo operator."},
    {"int", "Converts a numeric value to an integer."},
    {"ceil", "Rounds a numeric value upwards."},
    {"floor", "Rounds a numeric value towards zero."},
    {"typeof", "Returns the type associated with a value."},
}};

// Scanned in this order: longer operators before their prefixes.
constexpr std::array<WordText, 25> symbolic_operator_texts = {{
    {">>>", "Bag literal delimiter."},
    {"<<<", "Bag literal delimiter."},
    {"**", "Exponentiation operator."},
    {"==", "Type-aware equality comparison."},
    {"!=", "Type-aware inequality comparison."},
    {"<=", "Numeric less-than-or-equal comparison."},
    {">=", "Numeric greater-than-or-equal comparison."},
    {"<<", "Set literal delimiter."},
    {">>", "Set literal delimiter or right-shift operator, depending on context."},
    {"\u2208", "Collection membership operator."},
    {"\u2209", "Collection non-membership operator."},
    {"\u22C3", "Collection union operator."},
    {"\u22C2", "Collection intersection operator."},
    {"\u2261", "Type-aware equality comparison."},
    {"\u2262", "Type-aware inequality comparison."},
    {"\u2264", "Numeric less-than-or-equal comparison."},
    {"\u2265", "Numeric greater-than-or-equal comparison."},
    {"+", "Numeric addition operator."},
    {"-", "Numeric subtraction or negation operator."},
    {"*", "Numeric multiplication operator."},
    {"\u00D7", "Numeric multiplication operator."},
    {"/", "Numeric division operator."},
    {"\u00F7", "Numeric division operator."},
    {"<", "Numeric less-than comparison or set literal delimiter."},
    {">", "Numeric greater-than comparison or set literal delimiter."},
}};

// Returns a pointer into the static table, which lives for the whole program, or null when no
// entry has exactly this word.
template <std::size_t N>
const WordText* find_text(const std::array<WordText, N>& table, std::string_view word) {
    const auto found = std::ranges::find(table, word, &WordText::word);
    return found == table.end() ? nullptr : &*found;
}

// Both ends count, so a cursor just past the last character still hits: for a range (2,4)-(2,7),
// position (2,7) is contained.
bool contains_inclusive(const Range& range, Position position) { return range.start <= position && position <= range.end; }

// The operator occurrence covering `byte`. Occurrences are found left to right without overlap
// over the whole text; no operator spans a line break, so the search can start at the line
// holding `byte` and give the same occurrences there.
std::optional<HoverInfo> operator_hover(const Document& document, std::size_t byte) {
    const std::string_view text = document.text;
    if (byte >= text.size()) return std::nullopt;
    // Searching from byte - 1 means a newline at `byte` itself still belongs to the current line,
    // and byte 0 skips the search so the subtraction cannot wrap.
    const std::size_t newline = byte == 0 ? std::string_view::npos : text.rfind('\n', byte - 1);
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    // Entries are tried in table order, and the first occurrence covering `byte` is returned; that
    // order is why ">>>" is tried before ">>" and ">".
    for (const WordText& entry : symbolic_operator_texts) {
        const std::string_view op = entry.word;
        // Each occurrence is searched for after the end of the previous one, so occurrences never
        // overlap, and the loop stops once one starts past `byte`. In "a ** b" with `byte` 3, "**"
        // is found at 2 and covers bytes 2 to 3.
        for (std::size_t at = text.find(op, line_start); at != std::string_view::npos && at <= byte;
             at = text.find(op, at + op.size())) {
            // The hover range spans the whole operator, mapped from bytes back to document
            // positions.
            if (byte < at + op.size()) return HoverInfo{std::string(entry.text), document.byte_range(at, at + op.size())};
        }
    }
    return std::nullopt;
}

}  // namespace

// Lookups run in a fixed order: keyword and word-operator texts first, then declarations in this
// document, and symbolic operators last.
std::optional<HoverInfo> Analyzer::hover(std::string_view uri, std::uint32_t line, std::uint32_t character) const {
    const Document* current = document(uri);
    if (current == nullptr) return std::nullopt;
    const Position position{line, character};

    // When there is no word at the cursor, for example over punctuation, only the operator lookup
    // runs.
    if (const std::optional<std::string> word = current->word_at(line, character)) {
        const WordText* fixed = find_text(keyword_texts, *word);
        if (fixed == nullptr) fixed = find_text(word_operator_texts, *word);
        if (fixed != nullptr) {
            const std::optional<Range> range = current->word_range(line, character);
            // A fixed text without a word range yields no hover at all; the operator lookup is not
            // attempted.
            if (!range) return std::nullopt;
            return HoverInfo{std::string(fixed->text), *range};
        }

        // The declaration under the cursor, else the first one of that name. For a use of the
        // name the hover covers the word under the cursor, not the declaration elsewhere.
        const auto& symbols = current->symbols;
        const Symbol* symbol = nullptr;
        std::optional<Range> range;
        // Matches by position alone, not by name, taking the first symbol in list order whose
        // selection range contains the cursor.
        const auto declared_here = std::ranges::find_if(
            symbols, [&](const Symbol& candidate) { return contains_inclusive(candidate.selection_range, position); });
        if (declared_here != symbols.end()) {
            symbol = &*declared_here;
            range = symbol->selection_range;
        } else if (const auto named = std::ranges::find(symbols, *word, &Symbol::name); named != symbols.end()) {
            symbol = &*named;
            range = current->word_range(line, character);
        }
        // Without a symbol or a range, control falls through to the operator lookup.
        if (symbol != nullptr && range) {
            // A symbol `count` with detail "variable" gives "`count`", a blank line, then
            // "VeskScript variable."; with no detail the text reads "VeskScript symbol.".
            return HoverInfo{"`" + symbol->name + "`\n\nVeskScript " + symbol->detail.value_or("symbol") + ".", *range};
        }
    }

    // A position that maps to no byte ends the lookup with no hover.
    const std::optional<std::size_t> byte = current->byte_for_position(line, character);
    if (!byte) return std::nullopt;
    return operator_hover(*current, *byte);
}

// Takes the first import whose module path contains the cursor, edges included, and whose module
// resolves; an unresolved match is skipped, and later imports are still checked.
std::optional<ModuleTarget> Analyzer::module_target_at(std::string_view uri, std::uint32_t line,
                                                       std::uint32_t character) const {
    const Document* current = document(uri);
    if (current == nullptr) return std::nullopt;
    const Position position{line, character};
    for (const Import& import : current->imports) {
        if (!contains_inclusive(import.module_range, position)) continue;
        // The returned target keeps the module text, the resolved file path and the range of the
        // module path in the source.
        if (auto path = workspace_.resolve_module_path(import.module)) {
            return ModuleTarget{import.module, std::move(*path), import.module_range};
        }
    }
    return std::nullopt;
}

// Builds on definition(), which tries the visible declaration, then the import it comes from, then
// the first declaration of the name in any document.
std::optional<SymbolDocumentationTarget> Analyzer::symbol_documentation_target_at(std::string_view uri, std::uint32_t line,
                                                                                  std::uint32_t character) const {
    const Document* current = document(uri);
    if (current == nullptr) return std::nullopt;
    std::optional<std::string> word = current->word_at(line, character);
    const std::optional<Range> range = current->word_range(line, character);
    // Both the word and its range are needed, because the target pairs the word with the range
    // under the cursor.
    if (!word || !range) return std::nullopt;
    const std::optional<Location> declaration = definition(uri, line, character);
    if (!declaration) return std::nullopt;
    // Fails when the declaring document's URI yields no file system path; then there is no target.
    std::optional<std::filesystem::path> path = support::uri_to_path(declaration->uri);
    if (!path) return std::nullopt;
    // The range is that of the word under the cursor, not of the declaration, so the documentation
    // hover is anchored where the user points.
    return SymbolDocumentationTarget{std::move(*word), std::move(*path), *range};
}

}  // namespace vesk::analysis
