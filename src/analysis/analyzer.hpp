// The store of open and indexed documents behind every editor feature.
// (Minimal form: keeps the texts it is given and reports no diagnostics yet.)
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"

namespace vesk::analysis {

class Analyzer {
public:
    static Analyzer with_module_roots(std::vector<std::filesystem::path> roots,
                                      std::vector<std::filesystem::path> module_roots);

    // Stores (or replaces) the document and returns its analysis diagnostics.
    std::vector<Diagnostic> upsert_document(std::string uri, std::string text);
    void remove_document(std::string_view uri);

    // The current analysis diagnostics of a stored document; empty when it is not stored.
    std::vector<Diagnostic> diagnostics(std::string_view uri) const;

    const std::vector<std::filesystem::path>& roots() const { return roots_; }
    const std::vector<std::filesystem::path>& module_roots() const { return module_roots_; }

private:
    std::vector<std::filesystem::path> roots_;
    std::vector<std::filesystem::path> module_roots_;
    std::map<std::string, std::string, std::less<>> open_documents_;
};

}  // namespace vesk::analysis
