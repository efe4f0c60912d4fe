/*
 * Turns one import statement node into an Import record plus document symbols. Nothing at all is
 * recorded unless the module path is readable. Each specifier of an import list adds an imported
 * name, a `try` between the module and the list sets try_range, and line_range comes from the
 * document's line offsets. The record is appended first, then the module symbol, then one symbol
 * per imported name.
 */
#include "analysis/syntax/imports.hpp"

#include <algorithm>
#include <string>

#include "analysis/syntax/document.hpp"
#include "analysis/syntax/tree_walk.hpp"

namespace vesk::analysis {

void collect_import(Document& document, TSNode node) {
    const std::string& text = document.text;
    const FieldIds& ids = fields();
    const TSNode module_node = field_child(node, ids.module);
    const auto module_text = document.readable_text(module_node);
    // An unreadable module path drops the whole statement, so there is no record and no symbol.
    if (!module_text) {
        return;
    }
    Import record;
    record.module = std::string(*module_text);
    record.module_range = document.node_range(module_node);

    const TSNode imports_node = field_child(node, ids.imports);
    if (!ts_node_is_null(imports_node) && node_kind(imports_node) == NodeKind::ImportList) {
        for_each_child(imports_node, [&](TSNode specifier) {
            // Other children of the list are skipped, and so is a specifier whose name, or the
            // text it binds, is missing or unreadable.
            if (node_kind(specifier) != NodeKind::ImportSpecifier) {
                return;
            }
            const TSNode name_node = field_child(specifier, ids.name);
            if (ts_node_is_null(name_node)) {
                return;
            }
            const TSNode alias_node = field_child(specifier, ids.alias);
            // With an alias, the local name and its range come from the alias node, while the
            // exported name always comes from the name node.
            const TSNode bound_node = ts_node_is_null(alias_node) ? name_node : alias_node;
            const auto name = document.readable_text(name_node);
            const auto bound = document.readable_text(bound_node);
            if (!name || !bound) {
                return;
            }
            record.names.push_back(
                ImportedName{std::string(*bound), std::string(*name), document.node_range(bound_node)});
        });
    }

    // `try` sits between the module path and the import list; searching only there keeps names
    // that merely contain the letters out of it.
    if (!ts_node_is_null(imports_node) && start_byte(imports_node) >= end_byte(module_node)) {
        // Both ends are clamped to the text, and the condition above keeps from at or before to.
        const std::size_t from = std::min(end_byte(module_node), text.size());
        const std::size_t to = std::min(start_byte(imports_node), text.size());
        const std::size_t found = std::string_view(text).substr(from, to - from).find("try");
        if (found != std::string_view::npos) {
            const std::size_t k = from + found;
            record.try_range = document.byte_range(std::min(k, text.size()), std::min(k + 3, text.size()));
        }
    }

    record.range = document.node_range(node);
    const std::uint32_t last_line = record.range.end.line;
    if (static_cast<std::size_t>(last_line) + 1 < document.line_offsets.size()) {
        record.line_range = Range{Position{record.range.start.line, 0}, Position{last_line + 1, 0}};
    } else {
        const std::size_t line_start = last_line < document.line_offsets.size() ? document.line_offsets[last_line] : 0;
        record.line_range = Range{Position{record.range.start.line, 0},
                                  Position{last_line, document.utf16_column(line_start, text.size())}};
    }

    document.imports.push_back(record);
    document.symbols.push_back(Symbol{
        .name = record.module,
        .uri = document.uri,
        .detail = std::string("import"),
        .range = record.range,
        .selection_range = record.module_range,
        .scope = std::nullopt,
        .kind = SymbolKind::Import,
    });
    for (const ImportedName& imported : record.names) {
        document.symbols.push_back(Symbol{
            .name = imported.local_name,
            .uri = document.uri,
            .detail = "import from " + record.module,
            .range = record.range,
            .selection_range = imported.range,
            .scope = std::nullopt,
            .kind = SymbolKind::Import,
        });
    }
}

}  // namespace vesk::analysis
