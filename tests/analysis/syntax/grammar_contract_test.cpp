// The node kinds and fields the analysis dispatches on must exist in the grammar: a renamed kind
// would otherwise silently drop symbols or diagnostics.
#include <gtest/gtest.h>

#include <string>

#include "analysis/syntax/syntax_tree.hpp"

namespace vesk::analysis {
namespace {

TEST(GrammarContract, EveryKindAndFieldTheAnalysisUsesExists) {
    const TSLanguage* language = vesk_language();
    for (const std::string kind :
         {"source_file", "block", "import_statement", "import_list", "import_specifier", "variable_declaration",
          "destructuring_entry", "function_declaration", "function_predeclaration", "class_declaration",
          "trait_declaration", "class_body", "trait_body", "field_declaration", "method_declaration",
          "method_predeclaration", "parameter_list", "parameter", "return_type", "type_expression", "for_statement",
          "switch_statement", "switch_header", "catch_clause", "builtin_statement", "member_expression",
          "dict_access_expression", "lambda_expression", "lambda_parameter", "function_expression", "let_expression",
          "constructor_target", "dict_literal", "pair_entry", "bare_key", "binding_identifier", "identifier",
          "type_identifier", "private_type_identifier", "comment"}) {
        EXPECT_NE(ts_language_symbol_for_name(language, kind.data(), static_cast<std::uint32_t>(kind.size()), true), 0)
            << kind;
    }
    const FieldIds& ids = fields();
    for (const TSFieldId id : {ids.alias, ids.body, ids.imports, ids.key, ids.mode, ids.module, ids.name,
                               ids.property, ids.type}) {
        EXPECT_NE(id, 0);
    }
}

}  // namespace
}  // namespace vesk::analysis
