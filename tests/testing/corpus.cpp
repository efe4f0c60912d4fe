/*
 * Reads grammar corpus files in tree-sitter's format. corpus_lines splits raw text into lines, and
 * corpus_cases walks those lines through a fixed cycle per case: header rule, name and attribute
 * lines, closing rule, source up to a '-' rule, then expected text up to the next '=' rule or the
 * end. grammar_corpus_sources reads each file of a directory in sorted path order through both
 * functions and keeps only the sources. Errors travel as an unexpected "path:line: what" string,
 * which grammar_corpus_sources turns into std::runtime_error.
 */
#include "testing/corpus.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

namespace {

// A rule needs at least three characters, all equal to c: "===" is a rule, while "==" and "= = ="
// are not.
bool is_rule_line(std::string_view line, char c) {
    return line.size() >= 3 && std::ranges::all_of(line, [c](char x) { return x == c; });
}

std::string trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\n\r";
    const std::size_t begin = s.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    // The length runs from the first to the last non-blank inclusive: for "  ab \r", begin is 2
    // and the last non-blank is 3, so 3 + 1 - 2 = 2 gives "ab".
    return std::string(s.substr(begin, s.find_last_not_of(blanks) + 1 - begin));
}

}  // namespace

std::vector<std::string> corpus_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            // Only a '\r' directly before '\n' is removed; a '\r' elsewhere in a line stays.
            if (!current.empty() && current.back() == '\r') current.pop_back();
            lines.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // A last line without a break is kept, while "a\n" gives one line, not a second empty one.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

std::expected<std::vector<CorpusCase>, std::string> corpus_cases(const std::vector<std::string>& lines,
                                                                 const std::string& path) {
    // Lines are indexed from zero here but reported from one.
    const auto malformed = [&](std::size_t line, const std::string& what) {
        return std::unexpected(path + ":" + std::to_string(line + 1) + ": " + what);
    };
    std::vector<CorpusCase> cases;
    std::size_t i = 0;
    while (i < lines.size() && trim(lines[i]).empty()) i++;
    while (i < lines.size()) {
        // After the first case, the loop at 118 leaves i only on a '=' rule or at the end, so this
        // error can only fire for the first non-blank line.
        if (!is_rule_line(lines[i], '=')) return malformed(i, "expected a header line of '='");
        CorpusCase c;
        c.header_begin = i;
        i++;
        std::vector<std::string> name_lines;
        while (i < lines.size() && !is_rule_line(lines[i], '=')) {
            const std::string& line = lines[i];
            // Attributes must match the whole line exactly, with no trimming. Other ':' lines are
            // dropped, and every remaining line, blank ones included, counts as part of the name.
            if (line == ":error") {
                c.expect_error = true;
            } else if (line == ":skip") {
                c.skip = true;
            } else if (!line.empty() && line[0] == ':') {
                // Other attributes (languages, platforms) do not apply here.
            } else {
                name_lines.push_back(line);
            }
            i++;
        }
        if (i >= lines.size()) return malformed(c.header_begin, "unterminated header");
        for (const auto& n : name_lines) c.name += (c.name.empty() ? "" : " ") + trim(n);
        i++;  // closing header line
        const std::size_t source_begin = i;
        while (i < lines.size() && !is_rule_line(lines[i], '-')) i++;
        // The error points at the case's header line, not at the end of the file.
        if (i >= lines.size()) return malformed(c.header_begin, "case '" + c.name + "' has no '---' divider");
        c.divider_line = i;
        // Each source line gets "\n" back, so a non-empty source always ends in one; parsed_source
        // drops exactly that last character.
        for (std::size_t k = source_begin; k < i; k++) c.source += lines[k] + "\n";
        i++;
        const std::size_t expected_begin = i;
        while (i < lines.size() && !is_rule_line(lines[i], '=')) i++;
        for (std::size_t k = expected_begin; k < i; k++) c.expected += lines[k] + "\n";
        // expected_end is the next header's index, or lines.size() for the last case.
        c.expected_end = i;
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<std::string> grammar_corpus_sources(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> sources;
    for (const auto& path : files) {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error(path.string() + ": cannot read");
        std::stringstream content;
        content << file.rdbuf();
        auto cases = corpus_cases(corpus_lines(content.str()), path.string());
        if (!cases) throw std::runtime_error(cases.error());
        for (CorpusCase& c : *cases) sources.push_back(std::move(c.source));
    }
    return sources;
}

}  // namespace vesk::test
