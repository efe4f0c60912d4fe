// The grammar's corpus files, in tree-sitter's corpus format, read once for the corpus runner and
// for the tests that run every case through a feature:
//
//   ====================      a header: a line of at least three '='
//   case name                 (the name may take several lines)
//   :error                    (optional attribute lines)
//   ====================
//   source text
//   ---                       the divider: a line of at least three '-'
//   (expected (tree))
//
// A line break before a line's end is "\n" or "\r\n"; blank lines before the first case are
// skipped.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

struct CorpusCase {
    std::string name;  // its lines joined by a blank, each trimmed
    bool expect_error = false;  // ":error"
    bool skip = false;          // ":skip"
    std::string source;    // the lines between the header and the divider, each with its line break
    std::string expected;  // the lines after the divider, each with its line break
    // Lines of the file this case occupies: [header_begin, expected_end), the divider at divider_line.
    std::size_t header_begin = 0;
    std::size_t divider_line = 0;
    std::size_t expected_end = 0;

    // The text the parser is given: the source without the line break before the divider.
    std::string_view parsed_source() const {
        return std::string_view(source).substr(0, source.empty() ? 0 : source.size() - 1);
    }
};

// A file's lines without their line breaks ("\n" or "\r\n"); no empty last line for a final break.
std::vector<std::string> corpus_lines(std::string_view text);

// The cases of one corpus file's lines, or a message "<path>:<line>: <what is wrong>" when the
// file is malformed.
std::expected<std::vector<CorpusCase>, std::string> corpus_cases(const std::vector<std::string>& lines,
                                                                 const std::string& path);

// The source of every case in the corpus files of `directory`: files in name order, cases in file
// order. Throws std::runtime_error when a file cannot be read or is malformed.
std::vector<std::string> grammar_corpus_sources(const std::filesystem::path& directory);

}  // namespace vesk::test
