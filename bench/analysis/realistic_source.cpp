/*
 * Builds the synthetic module that the parse benchmarks time, and runs the raw tree-sitter parse
 * that serves as their yardstick. realistic_source writes a fixed header of imports and POD, then
 * appends numbered units, each a class, an async function and a checking function, until the
 * newline count reaches the request. raw_parse_iterations feeds any such text to a single parser
 * for the whole benchmark run. The same request always yields the same text, so runs compare.
 */
#include "realistic_source.hpp"

#include <tree_sitter/api.h>

#include <cstdint>

#include "analysis/syntax_tree.hpp"

#include <algorithm>
#include <string_view>

namespace vesk::bench {
namespace {

void append_unit(std::string& out, std::size_t i) {
    // Every name that must be unique in the module carries the unit number, so Shape0 and Shape1
    // never clash. Each unit adds 56 lines, two of them from the block comment that spans a line
    // break.
    const std::string n = std::to_string(i);
    out += "/* Shape number " + n + ": keeps its own width\n   and computes areas. */\n";
    out += "class Shape" + n + " extends BaseShape with Printable {\n";
    out += "    let Number width" + n + " with get, set := " + n + ";\n";
    out += "    const height := 1.5;\n";
    out += "    method area(Number scale := 1) -> Number {\n";
    out += "        let result := width" + n + " * height * scale;\n";
    out += "        if (result > 100) {\n";
    out += "            say \"large area: \", result;\n";
    out += "        } else {\n";
    out += "            result += 1;\n";
    out += "        }\n";
    out += "        return result;\n";
    out += "    }\n";
    out += "\n";
    out += "    method describe() {\n";
    out += "        let parts := [width" + n + ", height, 'shape'];\n";
    out += "        for (let part in parts) {\n";
    out += "            print part;\n";
    out += "        }\n";
    out += "        return {kind: 'shape', size: self.area(2), name: `shape ${width" + n + "}`};\n";
    out += "    }\n";
    out += "}\n";
    out += "\n";
    out += "// Adds the rest to the first two and reports failures.\n";
    out += "async function compute" + n + "(a, b, ...rest) {\n";
    out += "    let total := a + b;\n";
    out += "    let doubled := map(rest, fn x -> (x * 2));\n";
    out += "    let lookup := {first: a, second: b, third: doubled[0]};\n";
    out += "    try {\n";
    out += "        total := total / b;\n";
    out += "    } catch (e) {\n";
    out += "        warn \"division failed: \", e;\n";
    out += "    }\n";
    out += "    while (total > 10) {\n";
    out += "        total -= 3;\n";
    out += "    }\n";
    out += "    switch (total) {\n";
    out += "        case 1, 2: say \"small\";\n";
    out += "        default: say \"other\";\n";
    out += "    }\n";
    out += "    let shape := new Shape" + n + "();\n";
    out += "    let area := await spawn shape.area(total);\n";
    out += "    next if total < 0 and not area;\n";
    out += "    return total + helper(lookup{first}, name: \"x\") + area;\n";
    out += "}\n";
    out += "\n";
    out += "function check" + n + "(Number value, String label?) -> Boolean {\n";
    out += "    const limit := " + n + " * 2;\n";
    out += "    let messages := [];\n";
    out += "    for (item in [1, 2, 3]) {\n";
    out += "        messages := messages + [label, item];\n";
    out += "    }\n";
    out += "    return value <= limit ? true : false;\n";
    out += "}\n";
    out += "\n";
}

}  // namespace

std::string realistic_source(std::size_t lines) {
    std::string out;
    out += "from std/io import say_line, read_file as slurp;\n";
    out += "from app/util try import helper, map;\n";
    out += "from app/shapes import BaseShape, Printable if ready;\n";
    out += "\n";
    out += "=pod\n\nShapes and computations used by the benchmark.\n\n=cut\n";
    out += "\n";
    // Counts the header's own lines (10), so the loop measures the whole text and not just the
    // units.
    std::size_t count = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    // Appends whole units until the count reaches `lines`, so the text can overshoot by up to 55
    // lines. For 10000, 178 units leave 9978 lines, a 179th is added, and the result has 10034.
    for (std::size_t i = 0; count < lines; ++i) {
        const std::size_t before = out.size();
        append_unit(out, i);
        // Counting only the bytes just appended keeps the loop linear, and the count stays right
        // if append_unit changes shape.
        count += static_cast<std::size_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(), '\n'));
    }
    return out;
}

void raw_parse_iterations(benchmark::State& state, const std::string& text) {
    // One parser serves every iteration, so creating it and setting its language stay outside the
    // timed loop.
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, analysis::vesk_language());
    for (auto _ : state) {
        // A null old tree makes each iteration parse from scratch. The tree is deleted at once, so
        // memory does not grow with the iteration count.
        TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
        benchmark::DoNotOptimize(tree);
        ts_tree_delete(tree);
    }
    ts_parser_delete(parser);
    // Bytes processed lets the report show throughput that compares across texts of different
    // sizes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace vesk::bench
