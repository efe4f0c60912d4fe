/*
 * Loads the VeskScript tree-sitter grammar once and parses text with it, either outright or under
 * a CPU-time budget that a stop function can also end, optionally reusing an earlier tree. The
 * symbol-to-kind and declaration-free tables are built lazily, once, from the symbol names the
 * loaded language reports, and node_kind and the declaration checks read them. Field ids are
 * resolved by name once as well. Failure to load the grammar, to create a parser, or to parse
 * without a budget aborts the process with a message instead of returning.
 */
#include "analysis/syntax/syntax_tree.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <vesk/grammar.hpp>

namespace vesk::analysis {
namespace {

// Writes the message and a newline to stderr, then aborts; it never returns.
[[noreturn]] void fatal(const char* message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// Symbol names are matched against these strings; symbols named nowhere here map to
// NodeKind::Other.
constexpr std::array<std::pair<NodeKind, std::string_view>, 40> kind_names = {{
    {NodeKind::SourceFile, "source_file"},
    {NodeKind::Block, "block"},
    {NodeKind::ImportStatement, "import_statement"},
    {NodeKind::ImportList, "import_list"},
    {NodeKind::ImportSpecifier, "import_specifier"},
    {NodeKind::VariableDeclaration, "variable_declaration"},
    {NodeKind::DestructuringEntry, "destructuring_entry"},
    {NodeKind::FunctionDeclaration, "function_declaration"},
    {NodeKind::FunctionPredeclaration, "function_predeclaration"},
    {NodeKind::ClassDeclaration, "class_declaration"},
    {NodeKind::TraitDeclaration, "trait_declaration"},
    {NodeKind::ClassBody, "class_body"},
    {NodeKind::TraitBody, "trait_body"},
    {NodeKind::FieldDeclaration, "field_declaration"},
    {NodeKind::MethodDeclaration, "method_declaration"},
    {NodeKind::MethodPredeclaration, "method_predeclaration"},
    {NodeKind::ParameterList, "parameter_list"},
    {NodeKind::Parameter, "parameter"},
    {NodeKind::ReturnType, "return_type"},
    {NodeKind::TypeExpression, "type_expression"},
    {NodeKind::ForStatement, "for_statement"},
    {NodeKind::SwitchStatement, "switch_statement"},
    {NodeKind::SwitchHeader, "switch_header"},
    {NodeKind::CatchClause, "catch_clause"},
    {NodeKind::BuiltinStatement, "builtin_statement"},
    {NodeKind::MemberExpression, "member_expression"},
    {NodeKind::DictAccessExpression, "dict_access_expression"},
    {NodeKind::LambdaExpression, "lambda_expression"},
    {NodeKind::LambdaParameter, "lambda_parameter"},
    {NodeKind::FunctionExpression, "function_expression"},
    {NodeKind::LetExpression, "let_expression"},
    {NodeKind::ConstructorTarget, "constructor_target"},
    {NodeKind::DictLiteral, "dict_literal"},
    {NodeKind::PairEntry, "pair_entry"},
    {NodeKind::BareKey, "bare_key"},
    {NodeKind::BindingIdentifier, "binding_identifier"},
    {NodeKind::Identifier, "identifier"},
    {NodeKind::TypeIdentifier, "type_identifier"},
    {NodeKind::PrivateTypeIdentifier, "private_type_identifier"},
    {NodeKind::Comment, "comment"},
}};

// Kinds whose subtrees never declare anything.
constexpr std::array<std::string_view, 24> declaration_free_kinds = {
    "identifier", "type_identifier", "private_type_identifier", "binding_identifier", "type_expression",
    "return_type", "module_path", "string", "number", "regexp", "boolean", "null", "self", "super",
    "magic_global", "placeholder", "bare_key", "reserved_word_key", "operator_name", "assignment_operator",
    "field_accessor_list", "weak_modifier", "comment", "pod_block",
};

// Symbol id -> NodeKind for every named symbol of the language. Several symbols may share a
// name (aliases); all of them map to the same kind.
struct KindTable {
    // Indexed by symbol id.
    std::vector<NodeKind> by_symbol;
    std::vector<bool> declaration_free;

    explicit KindTable(const TSLanguage* language) {
        const std::uint32_t count = ts_language_symbol_count(language);
        by_symbol.assign(count, NodeKind::Other);
        declaration_free.assign(count, false);
        // Symbols without a name keep Other and are not declaration-free.
        for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
            const auto id = static_cast<TSSymbol>(symbol);
            const char* name = ts_language_symbol_name(language, id);
            if (name == nullptr) {
                continue;
            }
            // Anonymous tokens have no children; named kinds are looked up by name.
            const TSSymbolType type = ts_language_symbol_type(language, id);
            // Anonymous tokens are always declaration-free; regular symbols only when listed;
            // other symbol types never.
            declaration_free[symbol] =
                type == TSSymbolTypeAnonymous ||
                (type == TSSymbolTypeRegular &&
                 std::find(declaration_free_kinds.begin(), declaration_free_kinds.end(), name) !=
                     declaration_free_kinds.end());
            // Only regular symbols get a kind, so every alias that shares a listed name maps to
            // the same kind.
            if (type != TSSymbolTypeRegular) {
                continue;
            }
            for (const auto& [kind, kind_name] : kind_names) {
                if (kind_name == name) {
                    by_symbol[symbol] = kind;
                    break;
                }
            }
        }
    }
};

// A function-local static, so the table is built on first use, and C++ makes that one-time
// initialization thread-safe.
const KindTable& kind_table() {
    static const KindTable table(vesk_language());
    return table;
}

// tree-sitter returns 0 for a field name the grammar does not have.
TSFieldId field_id(const TSLanguage* language, std::string_view name) {
    return ts_language_field_id_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()));
}

}  // namespace

// The tree is owned and released with ts_tree_delete when the SyntaxTree goes away.
SyntaxTree::SyntaxTree(TSTree* tree) : tree_(tree, [](const TSTree* owned) { ts_tree_delete(const_cast<TSTree*>(owned)); }) {}

TSNode SyntaxTree::root_node() const { return ts_tree_root_node(tree_.get()); }

// Loaded once; a null language aborts.
const TSLanguage* vesk_language() {
    static const TSLanguage* const language = [] {
        const TSLanguage* loaded = vesk::grammar::language();
        if (loaded == nullptr) {
            fatal("tree-sitter-vesk language should load");
        }
        return loaded;
    }();
    return language;
}

namespace {

using Parser = std::unique_ptr<TSParser, decltype(&ts_parser_delete)>;

// Each call creates its own parser, which the unique_ptr deletes.
Parser vesk_parser() {
    Parser parser(ts_parser_new(), &ts_parser_delete);
    if (parser == nullptr || !ts_parser_set_language(parser.get(), vesk_language())) {
        fatal("tree-sitter-vesk language should load");
    }
    return parser;
}

}  // namespace

// With no budget and no earlier tree, a null result aborts. The text length is narrowed to 32
// bits.
SyntaxTree parse_vesk(std::string_view text) {
    const Parser parser = vesk_parser();
    TSTree* tree = ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
    if (tree == nullptr) {
        fatal("tree-sitter should parse");
    }
    return SyntaxTree(tree);
}

// A floor plus 10 µs per byte: 100000 bytes give 3 s + 1 s = 4 s, or 16 s in the sanitizer build.
std::chrono::nanoseconds parse_budget(std::size_t text_size) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::int64_t slowdown = 4;  // the sanitizers' build parses several times slower
#else
    constexpr std::int64_t slowdown = 1;
#endif
    constexpr std::chrono::nanoseconds floor = std::chrono::seconds(3);
    constexpr std::chrono::nanoseconds per_byte = std::chrono::microseconds(10);
    return slowdown * (floor + per_byte * static_cast<std::int64_t>(text_size));
}

namespace {

// CPU time of the calling thread, so time spent waiting or running other threads does not use up
// the budget.
std::chrono::nanoseconds thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Passed as the payload to the progress callback, which records whether the deadline ended the
// parse.
struct ParseProgress {
    std::chrono::nanoseconds deadline;  // in CPU time of the parsing thread
    const std::function<bool()>* stop = nullptr;
    bool over_budget = false;
};

}  // namespace

BudgetedParse parse_vesk_within(std::string_view text, std::chrono::nanoseconds budget,
                                const std::function<bool()>& stop, const TSTree* previous) {
    const Parser parser = vesk_parser();
    // Hands tree-sitter the whole rest of the text from the requested byte; zero bytes read
    // signals the end of input.
    const auto read = [](void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) -> const char* {
        const auto* whole = static_cast<const std::string_view*>(payload);
        if (byte >= whole->size()) {
            *bytes_read = 0;
            return "";
        }
        *bytes_read = static_cast<std::uint32_t>(whole->size() - byte);
        return whole->data() + byte;
    };
    // The deadline is fixed when the parse starts; an empty stop function is passed as null.
    ParseProgress progress{thread_cpu_time() + budget, stop ? &stop : nullptr};
    // TSInput's payload is a void pointer, hence the const_cast; read only reads through it.
    const TSInput input{const_cast<std::string_view*>(&text), read, TSInputEncodingUTF8, nullptr};
    // Returning true cancels the parse. over_budget is set only when the deadline passes, so a
    // stop request leaves it false.
    const TSParseOptions options{&progress, [](TSParseState* state) {
                                     auto* watched = static_cast<ParseProgress*>(state->payload);
                                     if (thread_cpu_time() > watched->deadline) {
                                         watched->over_budget = true;
                                         return true;
                                     }
                                     return watched->stop != nullptr && (*watched->stop)();
                                 }};
    // With a previous tree, tree-sitter reuses its subtrees, which requires that tree to carry the
    // edits already; null parses from scratch.
    TSTree* tree = ts_parser_parse_with_options(parser.get(), previous, input, options);
    if (tree == nullptr) {
        // A cancelled parse returns an empty tree, with the flag telling a deadline from a stop.
        return BudgetedParse{SyntaxTree(), progress.over_budget};
    }
    return BudgetedParse{SyntaxTree(tree), false};
}

NodeKind node_kind(TSNode node) { return node_kind_of_symbol(ts_node_symbol(node)); }

NodeKind node_kind_of_symbol(TSSymbol symbol) {
    // tree-sitter's error symbol maps to Error; symbols outside the table map to Other.
    if (symbol == static_cast<TSSymbol>(-1)) {
        return NodeKind::Error;
    }
    const auto& table = kind_table().by_symbol;
    return symbol < table.size() ? table[symbol] : NodeKind::Other;
}

bool node_holds_no_declarations(TSNode node) { return symbol_holds_no_declarations(ts_node_symbol(node)); }

// Symbols outside the table count as possibly declaring, so the walk enters them.
bool symbol_holds_no_declarations(TSSymbol symbol) {
    const auto& table = kind_table().declaration_free;
    return symbol < table.size() && table[symbol];
}

// Resolved once, on the first call.
const FieldIds& fields() {
    static const FieldIds ids = [] {
        const TSLanguage* language = vesk_language();
        FieldIds result;
        result.alias = field_id(language, "alias");
        result.arguments = field_id(language, "arguments");
        result.body = field_id(language, "body");
        result.class_ = field_id(language, "class");
        result.function = field_id(language, "function");
        result.imports = field_id(language, "imports");
        result.key = field_id(language, "key");
        result.mode = field_id(language, "mode");
        result.module = field_id(language, "module");
        result.name = field_id(language, "name");
        result.parameters = field_id(language, "parameters");
        result.property = field_id(language, "property");
        result.type = field_id(language, "type");
        result.variadic_name = field_id(language, "variadic_name");
        return result;
    }();
    return ids;
}

// The node is matched by symbol and byte range rather than by node identity, so a node with the
// field child's symbol and extent counts as that child.
bool node_is_field(TSNode parent, TSFieldId field, TSNode node) {
    const TSNode child = field_child(parent, field);
    return !ts_node_is_null(child) && ts_node_symbol(child) == ts_node_symbol(node) &&
           start_byte(child) == start_byte(node) && end_byte(child) == end_byte(node);
}

}  // namespace vesk::analysis
