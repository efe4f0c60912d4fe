/*
 * Collects the source of every corpus case in a directory by searching the whole text of each file
 * for "\n===" and "\n---" markers instead of splitting it into lines. Any line starting with three
 * '=' counts as a header, and a case missing its closing header or divider simply ends the scan of
 * that file without an error.
 */
#include "testing/corpus_sources.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vesk::test {

std::vector<std::string> grammar_corpus_sources(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> sources;
    for (const auto& path : files) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        // The leading line break lets the first header match like every other.
        const std::string corpus = "\n" + content.str();
        std::size_t at = 0;
        while ((at = corpus.find("\n===", at)) != std::string::npos) {
            // The closing header is searched for after the opening marker's four characters, so
            // the opening one is not found again.
            const std::size_t header_end = corpus.find("\n===", at + 4);
            if (header_end == std::string::npos) break;
            const std::size_t source_start = corpus.find('\n', header_end + 1);
            if (source_start == std::string::npos) break;
            const std::size_t source_end = corpus.find("\n---", source_start);
            if (source_end == std::string::npos) break;
            // The source includes the '\n' before the divider: with source_start 10 and source_end
            // 15, substr(11, 5) covers characters 11 through 15.
            sources.push_back(corpus.substr(source_start + 1, source_end - source_start));
            // The scan resumes at the divider, so the next "\n===" found is the following case's
            // header.
            at = source_end;
        }
    }
    return sources;
}

}  // namespace vesk::test
