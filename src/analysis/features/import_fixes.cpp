// The quick fixes for the import statements and undefined names of one document.
#include <algorithm>
#include <map>
#include <set>

#include "analysis/analyzer.hpp"
#include "analysis/syntax/declarations.hpp"
#include "analysis/features/import_fix.hpp"
#include "support/identifier_text.hpp"

namespace vesk::analysis {

namespace {

constexpr std::string_view undefined_local_code = "undefined-local";

// Where a new import line goes: after the last line of the last import statement, else at the
// very start.
Position import_insertion_point(const Document& document) {
    Position point{0, 0};
    for (const Import& import : document.imports) point = std::max(point, import.line_range.end);
    return point;
}

// What removing an import statement deletes: its whole lines when nothing else shares them,
// otherwise exactly the statement.
Range removal_range(const Document& document, const Import& import) {
    const auto start = document.byte_for_position(import.range.start);
    const auto end = document.byte_for_position(import.range.end);
    const auto line_start = document.byte_for_position(import.line_range.start);
    if (!start || !end || !line_start) return import.range;
    const std::string_view text = document.text;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const std::string_view before = text.substr(*line_start, *start - *line_start);
    std::size_t after_end = text.find('\n', *end);
    if (after_end == std::string_view::npos) after_end = text.size();
    const std::string_view after = text.substr(*end, after_end - *end);
    const bool alone = std::ranges::all_of(before, blank) && std::ranges::all_of(after, blank);
    return alone ? import.line_range : import.range;
}

// The fixes for one import statement.
void add_import_statement_fixes(const Workspace& workspace, const Document& document, const std::string& uri,
                                const Import& import, std::vector<ImportFix>& fixes) {
    if (!import.try_range && !workspace.resolve_module_path(import.module)) {
        const Diagnostic diagnostic = workspace.unresolved_import_diagnostic(import);
        fixes.push_back({"Remove unresolved import `" + import.module + "`", diagnostic,
                         WorkspaceTextEdit{uri, removal_range(document, import), ""}});
        if (auto path = workspace.new_workspace_module_path(import.module)) {
            fixes.push_back({"Create module `" + import.module + "`", diagnostic, std::move(*path)});
        }
        return;
    }
    auto diagnostic = workspace.missing_dependency_diagnostic(uri, import);
    if (!diagnostic) return;
    if (auto edit = workspace.add_dependency_edit(uri, import.module)) {
        fixes.push_back({"Add `" + import.module + "` to vesk-distribution.json dependencies", std::move(*diagnostic),
                         std::move(*edit)});
    }
}

}  // namespace

bool selection_picks(const Range& target, const Range& selection) {
    if (selection.start == selection.end) return target.start <= selection.start && selection.start <= target.end;
    if (target.start != target.end) return selection.start < target.end && target.start < selection.end;
    return selection.start <= target.start && target.start <= selection.end;
}

std::vector<ImportFix> Analyzer::import_fixes(std::string_view uri, Range range) const {
    const Document* document = this->document(uri);
    if (document == nullptr) return {};
    const std::string document_uri(uri);
    std::vector<ImportFix> fixes;
    for (const Import& import : document->imports) {
        if (selection_picks(import.range, range)) add_import_statement_fixes(workspace_, *document, document_uri, import, fixes);
    }

    // The modules declaring each undefined name at top level, gathered once per name.
    std::map<std::string, std::set<std::string>, std::less<>> declaring_modules;
    const auto modules_declaring = [&](std::string_view name) -> const std::set<std::string>& {
        if (auto found = declaring_modules.find(name); found != declaring_modules.end()) return found->second;
        std::set<std::string>& modules = declaring_modules[std::string(name)];
        for (const Document* other : all_documents()) {
            if (other->uri == uri) continue;
            const bool declares = std::ranges::any_of(other->top_level_declarations, [&](std::uint32_t index) {
                return other->symbols[index].name == name;
            });
            if (!declares) continue;
            if (auto module = workspace_.module_name_for_uri(other->uri)) modules.insert(std::move(*module));
        }
        return modules;
    };

    for (const Diagnostic& diagnostic : document->diagnostics) {
        if (diagnostic.code != undefined_local_code || !selection_picks(diagnostic.range, range)) continue;
        const auto start = document->byte_for_position(diagnostic.range.start);
        const auto end = document->byte_for_position(diagnostic.range.end);
        if (!start || !end || *end < *start) continue;
        const std::string_view name = std::string_view(document->text).substr(*start, *end - *start);
        if (!support::is_identifier(name)) continue;
        const std::set<std::string>& modules = modules_declaring(name);
        if (modules.size() != 1) continue;
        const std::string& module = *modules.begin();
        const Position point = import_insertion_point(*document);
        // After a last line without a line feed the new import starts a line of its own; written
        // straight after it, it would join that line (and a comment there would swallow it).
        std::string line = point.character == 0 ? "" : "\n";
        line += "from " + module + " import " + std::string(name) + ";\n";
        fixes.push_back({"Import `" + std::string(name) + "` from `" + module + "`", diagnostic,
                         WorkspaceTextEdit{document_uri, {point, point}, std::move(line)}});
    }
    return fixes;
}

}  // namespace vesk::analysis
