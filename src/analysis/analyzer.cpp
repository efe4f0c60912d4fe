#include "analysis/analyzer.hpp"

namespace vesk::analysis {

Analyzer Analyzer::with_module_roots(std::vector<std::filesystem::path> roots,
                                     std::vector<std::filesystem::path> module_roots) {
    Analyzer analyzer;
    analyzer.roots_ = std::move(roots);
    analyzer.module_roots_ = std::move(module_roots);
    return analyzer;
}

std::vector<Diagnostic> Analyzer::upsert_document(std::string uri, std::string text) {
    open_documents_.insert_or_assign(std::move(uri), std::move(text));
    return {};
}

void Analyzer::remove_document(std::string_view uri) {
    if (auto found = open_documents_.find(uri); found != open_documents_.end()) open_documents_.erase(found);
}

std::vector<Diagnostic> Analyzer::diagnostics(std::string_view) const { return {}; }

}  // namespace vesk::analysis
