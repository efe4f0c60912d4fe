#include "analysis/features/document_links.hpp"

#include "analysis/analyzer.hpp"
#include "support/file_uri.hpp"

namespace vesk::analysis {

std::vector<DocumentLink> document_links(const Analyzer& analyzer, std::string_view uri) {
    std::vector<DocumentLink> links;
    const Document* document = analyzer.document(uri);
    if (document == nullptr) return links;
    for (const Import& import : document->imports) {
        const auto path = analyzer.workspace().resolve_module_path(import.module);
        if (!path) continue;
        auto target = support::path_to_uri(*path);
        if (!target) continue;
        links.push_back({std::move(*target), "Open module `" + import.module + "`", import.module_range});
    }
    return links;
}

}  // namespace vesk::analysis
