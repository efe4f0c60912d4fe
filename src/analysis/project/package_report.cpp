// The dependency graph and the package report of the analyzer's documents and workspace.
#include "analysis/project/package_report.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "analysis/analyzer.hpp"
#include "support/file_uri.hpp"
#include "support/utf8.hpp"

namespace vesk::analysis {

namespace {

// The "file://" URI of the module file that `module` resolves to, canonicalised on disk.
std::optional<std::string> resolved_module_uri(const Workspace& workspace, std::string_view module) {
    auto path = workspace.resolve_module_path(module);
    if (!path) return std::nullopt;
    std::error_code error;
    // canonical follows links and fails when the resolved file has vanished since the lookup; the
    // import then counts as unresolved, with no target URI.
    auto canonical = std::filesystem::canonical(*path, error);
    if (error) return std::nullopt;
    return support::path_to_uri(canonical);
}

}  // namespace

DependencyGraph Analyzer::dependency_graph() const {
    const Workspace& workspace = workspace_;
    // The first node inserted under an id wins.
    std::map<std::string, DependencyNode, std::less<>> nodes;
    std::vector<DependencyEdge> edges;
    for (const Document* document : all_documents()) {
        // A document below a module root is keyed by its module name, so it shares one node with
        // every import of that name; any other document is keyed by its URI.
        auto module = workspace.module_name_for_uri(document->uri);
        std::string id = module ? *module : document->uri.str();
        nodes.try_emplace(id, DependencyNode{id, module ? "module" : "document", document->uri});
        for (const Import& import : document->imports) {
            auto target = resolved_module_uri(workspace, import.module);
            const bool resolved = target.has_value();
            // try_emplace never replaces a node. If an import of "core/io" is seen before the
            // document that is core/io, the node stays as the import made it, and a later import
            // cannot change the document's node either.
            nodes.try_emplace(import.module, DependencyNode{import.module, resolved ? "module" : "unresolved", target});
            edges.push_back({id, import.module, std::move(target), import.module_range, resolved});
        }
    }
    // The ordering is by importer id, then imported name, then start line and character.
    // stable_sort keeps two imports with equal keys in the order they were found.
    std::stable_sort(edges.begin(), edges.end(), [](const DependencyEdge& a, const DependencyEdge& b) {
        return std::tie(a.from, a.to, a.range.start.line, a.range.start.character) <
               std::tie(b.from, b.to, b.range.start.line, b.range.start.character);
    });
    DependencyGraph graph;
    graph.nodes.reserve(nodes.size());
    // Iterating the std::map yields the nodes ascending by id, which is the order DependencyGraph
    // promises.
    for (auto& [id, node] : nodes) graph.nodes.push_back(std::move(node));
    graph.edges = std::move(edges);
    return graph;
}

PackageReport Analyzer::package_report(const std::optional<std::filesystem::path>& path) const {
    const Workspace& workspace = workspace_;
    PackageReport report;
    // The distribution is the innermost one that holds `path`. With no path, or none holding it,
    // the first of workspace.distributions is used; collect_distributions adds those after sorting
    // their roots.
    const Distribution* chosen = path ? workspace.innermost_distribution(*path) : nullptr;
    if (chosen == nullptr && !workspace.distributions.empty()) chosen = &workspace.distributions.front();
    if (chosen != nullptr) {
        report.root = support::utf8_lossy(chosen->root.native());
        report.dependencies.assign(chosen->dependencies.begin(), chosen->dependencies.end());  // a sorted set
    }
    for (const auto& root : workspace.module_roots) report.module_roots.push_back(support::utf8_lossy(root.native()));
    // Document diagnostics come first, in all_documents order, followed by the metadata
    // diagnostics of the distributions, each under its metadata file's URI.
    for (const Document* document : all_documents()) {
        for (const Diagnostic& diagnostic : document->diagnostics) {
            report.diagnostics.push_back(package_diagnostic(document->uri, diagnostic));
        }
    }
    for (const auto& [uri, diagnostics] : workspace.metadata_diagnostics) {
        for (const Diagnostic& diagnostic : diagnostics) report.diagnostics.push_back(package_diagnostic(uri, diagnostic));
    }
    return report;
}

}  // namespace vesk::analysis
