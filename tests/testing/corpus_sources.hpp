// The sources of the grammar's corpus cases, for tests that run every case through a feature.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test {

// The source of every case in the corpus files of `directory`: files in name order, cases in file
// order. A case is a header between two lines of '=', the source, a line of '-', then the tree.
std::vector<std::string> grammar_corpus_sources(const std::filesystem::path& directory);

}  // namespace vesk::test
