// Prints, for every grammar corpus case that parses without an error, the highlight capture that
// an editor shows on each byte: the capture on the innermost captured node, and of several on one
// node the one the query cursor hands over last. The VS Code extension's grammar test compares
// its TextMate scopes with these.
// Output: a JSON array of {"source": TEXT, "runs": [[START_BYTE, END_BYTE, CAPTURE], ...]}.
// Usage: vesk_highlight_captures CORPUS_DIR HIGHLIGHTS_SCM

#include "vesk/grammar.hpp"

#include <nlohmann/json.hpp>
#include <tree_sitter/api.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/corpus.hpp"

namespace {

// For one byte, the width of the narrowest capture covering it so far, the position at which that
// capture arrived, and its capture id. A maximum width and a maximum id mean no capture yet.
struct Shown {
    uint32_t width = std::numeric_limits<uint32_t>::max();
    uint32_t order = 0;
    uint32_t capture = std::numeric_limits<uint32_t>::max();
};

nlohmann::json runs_of(const TSQuery* query, const std::string& source, TSNode root) {
    std::unique_ptr<TSQueryCursor, decltype(&ts_query_cursor_delete)> cursor(ts_query_cursor_new(),
                                                                              &ts_query_cursor_delete);
    ts_query_cursor_exec(cursor.get(), query, root);
    // One entry per source byte.
    std::vector<Shown> shown(source.size());
    TSQueryMatch match;
    uint32_t index = 0;
    // order numbers captures in the sequence the cursor hands them over, so ties below can prefer
    // the later one.
    uint32_t order = 0;
    while (ts_query_cursor_next_capture(cursor.get(), &match, &index)) {
        const TSNode node = match.captures[index].node;
        const uint32_t start = ts_node_start_byte(node);
        const uint32_t end = ts_node_end_byte(node);
        // Bytes past the end of the source are skipped, so the end of a node never indexes out of
        // range.
        for (uint32_t byte = start; byte < end && byte < shown.size(); byte++) {
            Shown& at = shown[byte];
            // A narrower node replaces a wider one, so the innermost capture wins. At equal width,
            // >= lets the later capture replace the earlier: a node captured as @a and then @b
            // shows @b.
            if (end - start < at.width || (end - start == at.width && order >= at.order)) {
                at = Shown{end - start, order, match.captures[index].index};
            }
        }
        order++;
    }
    nlohmann::json runs = nlohmann::json::array();
    // Adjacent bytes with the same capture id merge into one half-open run. For example, keyword
    // on bytes 0–2, none on 3 and keyword on 4–6 gives [0,3] and [4,7]. Uncaptured bytes end a run
    // and are not emitted.
    for (uint32_t byte = 0; byte < shown.size();) {
        uint32_t end = byte + 1;
        while (end < shown.size() && shown[end].capture == shown[byte].capture) end++;
        if (shown[byte].capture != std::numeric_limits<uint32_t>::max()) {
            uint32_t length = 0;
            // The name is copied using the returned length.
            const char* name = ts_query_capture_name_for_id(query, shown[byte].capture, &length);
            runs.push_back({byte, end, std::string(name, length)});
        }
        byte = end;
    }
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vesk_highlight_captures CORPUS_DIR HIGHLIGHTS_SCM\n";
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string query_source = text.str();
    uint32_t error_offset = 0;
    TSQueryError error = TSQueryErrorNone;
    std::unique_ptr<TSQuery, decltype(&ts_query_delete)> query(
        ts_query_new(vesk::grammar::language(), query_source.data(), static_cast<uint32_t>(query_source.size()),
                     &error_offset, &error),
        &ts_query_delete);
    // On failure, error_offset holds the byte where the query stopped compiling.
    if (!query) {
        std::cerr << argv[2] << ": the query does not compile (at byte " << error_offset << ")\n";
        return 1;
    }
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), &ts_parser_delete);
    ts_parser_set_language(parser.get(), vesk::grammar::language());
    nlohmann::json cases = nlohmann::json::array();
    for (const std::string& source : vesk::test::grammar_corpus_sources(argv[1])) {
        std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
            ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())),
            &ts_tree_delete);
        const TSNode root = ts_tree_root_node(tree.get());
        // Cases that parse with an error are left out, so only trees without an error are
        // compared.
        if (ts_node_has_error(root)) continue;
        cases.push_back({{"source", source}, {"runs", runs_of(query.get(), source, root)}});
    }
    std::cout << cases.dump() << '\n';
    return 0;
}
