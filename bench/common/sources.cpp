/*
 * Generates the benchmark source texts, each deterministic, so every run parses the same bytes.
 * realistic_source repeats a 56-line unit up to a line count. grammar_showcase_source concatenates
 * modules that use wide grammar coverage up to a byte count. generated_module draws workspace
 * modules from a seeded generator. The cross-referenced, calling and hostile texts (one long line,
 * deep nesting) are built by direct concatenation or by the "@" substitution in fill. Each text is
 * built in a single growing string.
 */
#include "common/sources.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace vesk::bench {
namespace {

// ---- realistic_source ----

void append_unit(std::string& out, std::size_t i) {
    // The unit number suffixes every class and function name, so units never clash. Each unit is
    // 56 lines.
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

// ---- generated_module ----

// A small linear congruential generator: the same seed always gives the same text.
class SourceRandom {
public:
    // The seed is advanced one step before use, so small neighbouring seeds such as 1000 and 1001
    // already start from well-separated states.
    explicit SourceRandom(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // Uses the high bits of the state, which vary more than the low bits of this kind of
        // generator. `bound` must be nonzero; next(100) gives 0 to 99.
        return static_cast<std::uint32_t>((state_ >> 33U) % bound);
    }

private:
    std::uint64_t state_;
};

// Each call adds 25 lines and makes exactly three draws in a fixed order. Adding or reordering a
// draw changes every later number in the module, and with it the text.
void append_function(std::string& out, SourceRandom& random, const std::string& name, const std::string& indent,
                            bool is_method) {
    // Each nesting level adds four spaces to `indent`, so a method's body lines start eight spaces
    // in.
    const std::string i1 = indent + "    ";
    const std::string i2 = i1 + "    ";
    const std::string i3 = i2 + "    ";
    out += indent + "// " + name + " combines the inputs and reports progress.\n";
    out += indent + (is_method ? "method " : "function ") + name + "(Int count, label, options := null) -> Str {\n";
    out += i1 + "let total := 0;\n";
    out += i1 + "let parts := [1, 2, 3, count, count * 2];\n";
    out += i1 + "let table := { first: \"one\", second: label, third: count + " + std::to_string(random.next(100)) +
           " };\n";
    out += i1 + "for (let part in parts) {\n";
    out += i2 + "if (part > count) {\n";
    // next(9) + 1 gives a multiplier from 1 to 9, never 0.
    out += i3 + "total += part * " + std::to_string(random.next(9) + 1) + ";\n";
    out += i2 + "} else {\n";
    out += i3 + "total := total - 1;\n";
    out += i2 + "}\n";
    out += i1 + "}\n";
    // The loop bound falls between 100 and 999.
    out += i1 + "while (total < " + std::to_string(100 + random.next(900)) + ") {\n";
    out += i2 + "total := total + length parts;\n";
    out += i1 + "}\n";
    // Only methods use self, so a free function's body never names something it cannot see.
    if (is_method) {
        out += i1 + "let size := self.items.size() + self.count;\n";
    } else {
        out += i1 + "let size := total mod 7;\n";
    }
    out += i1 + "try {\n";
    out += i2 + "let text := \"total: \" _ total _ \" of \" _ size;\n";
    out += i2 + "say text, label;\n";
    out += i1 + "} catch (e) {\n";
    out += i2 + "warn \"failed: \" _ e;\n";
    out += i1 + "}\n";
    out += i1 + "return label _ \":\" _ total;\n";
    out += indent + "}\n\n";
}

// ---- grammar_showcase_source ----

// A small deterministic generator, so every run parses the same text.
struct Rng {
    // The state must start nonzero: with a zero state every shift and xor leaves it zero.
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    std::uint32_t next(std::uint32_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The result depends on the whole state; `bound` must be nonzero.
        return static_cast<std::uint32_t>(state % bound);
    }
};

// One module's worth of typical code: imports, POD, a class with fields and
// methods, functions with control flow, literals, templates and lambdas.
void append_module(std::string& out, int index, Rng& rng) {
    // Every name carries the module index, so concatenated modules never redeclare one another's
    // names.
    const std::string n = std::to_string(index);
    out += "from std/io try import Reader, write as out_" + n + ";\n";
    out += "from app/util" + n + " import *;\n\n";
    out += "=head1 NAME\n\nModule" + n + " - generated for the benchmark\n\n=cut\n\n";
    out += "// The record type of module " + n + ".\n";
    out += "class Record" + n + " extends Base with Printable, Comparable {\n";
    out += "  let Int id with get, set := 0;\n";
    out += "  const Str name with get;\n";
    out += "  let parent but weak;\n";
    out += "  static method create(Int id, Str name, ...rest) -> Record" + n + " {\n";
    out += "    let r := new Record" + n + "(id: id, name: name);\n";
    out += "    r.tags := [1, 2, 3, ...rest];\n";
    out += "    return r;\n";
    out += "  }\n";
    out += "  method describe() {\n";
    out += "    return `Record ${self.id}: ${self.name.uc()} (${length self.tags} tags)`;\n";
    out += "  }\n";
    out += "}\n\n";
    out += "async function process" + n + "(items, Int limit := 10, opts?) {\n";
    out += "  let { verbose, 'depth' d := 1 } := opts ?: {};\n";
    out += "  let total := 0;\n";
    out += "  for (let item in items) {\n";
    out += "    if (item.size > limit and not item.skip) {\n";
    out += "      total += item.size * 2 - (item.weight ** 2) / 3;\n";
    out += "    } else if (item ~ /^x[0-9]+$/i) {\n";
    out += "      next;\n";
    out += "    } else {\n";
    out += "      warn \"skipping\", item.name if verbose;\n";
    out += "    }\n";
    out += "  }\n";
    out += "  switch (total : gt) {\n";
    out += "    case 100, 200: say 'big';\n";
    out += "    case eq 0: say 'none';\n";
    out += "    default: say total;\n";
    out += "  }\n";
    out += "  try { await fetch(items{key}, timeout: 5); } catch (IOError e) { die e.message; }\n";
    out += "  let squares := items.map(fn x -> (x * x)).filter(-> (^^ mod 2 == 0));\n";
    out += "  let h := {alpha: 1, 'beta': [1, 2], gamma: {{x: 1, y: 2}}, typeof: << 1, 2 >>};\n";
    out += "  squares |> sum |> print;\n";
    out += "  return total + " + std::to_string(rng.next(1000)) + ";\n";
    out += "}\n\n";
    out += "x" + n + " := process" + n + "(load(\"data" + n + ".json\"), 5)\n";
    out += "y" + n + " := x" + n + "[1:2] _ \"\"\"multi\nline\"\"\" _ '" + n + "';\n\n";
}

// ---- cross_referenced_module ----

// Replaces each "@" of `pattern` by the next of `values`.
std::string fill(std::string_view pattern, std::initializer_list<std::string> values) {
    // An "@" with no value left stays as it is, and unused values are ignored: fill("a@b@", {"1"})
    // gives "a1b@".
    std::string out;
    auto value = values.begin();
    for (char c : pattern) {
        if (c == '@' && value != values.end()) {
            out += *value++;
        } else {
            out += c;
        }
    }
    return out;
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
    // The same header and loop as the copy in the analysis bench, so both produce identical text
    // for the same count.
    std::size_t count = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    for (std::size_t i = 0; count < lines; ++i) {
        const std::size_t before = out.size();
        append_unit(out, i);
        count += static_cast<std::size_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(), '\n'));
    }
    return out;
}

// A fresh Rng on each call gives the same text for the same size. Whole modules are appended until
// the size is reached, so the text overshoots by at most one module.
std::string grammar_showcase_source(std::size_t bytes) {
    std::string out;
    Rng rng;
    out += "#!/usr/bin/env vesk\n";
    for (int i = 0; out.size() < bytes; i++) append_module(out, i, rng);
    return out;
}

// For example, (2, 5) gives "acme/pkg2/mod5".
std::string module_name(int package, int module) {
    return "acme/pkg" + std::to_string(package) + "/mod" + std::to_string(module);
}

// Stops at whichever target, bytes or lines, is reached first. The seed package * 1000 + module
// differs for every module while there are fewer than 1000 per package.
std::string generated_module(int package, int module, std::size_t target_bytes, std::size_t target_lines) {
    SourceRandom random(static_cast<std::uint64_t>(package) * 1000 + static_cast<std::uint64_t>(module));
    std::string out;
    // The slack above the target is room for the last unit, which can push the text past
    // target_bytes.
    out.reserve(target_bytes + 2048);
    out += "// Module " + module_name(package, module) + ", generated for the benchmarks.\n\n";
    // For package 0 the condition fails at i = 0 and the loop stops, so it imports nothing; every
    // other package gets three imports from packages numbered no higher than its own.
    for (int i = 0; i < 3 && package + i > 0; ++i) {
        const int other_package = static_cast<int>(random.next(static_cast<std::uint32_t>(package + 1)));
        const int other_module = static_cast<int>(random.next(8));
        out += "from " + module_name(other_package, other_module) + " import helper_" + std::to_string(i) +
               ", Widget_" + std::to_string(other_module) + " as W" + std::to_string(i) + ";\n";
    }
    out += "\n=pod\n\nThe module " + module_name(package, module) + " builds widgets.\n\n=cut\n\n";
    out += "let DEFAULT_LIMIT := " + std::to_string(random.next(1000)) + ";\n\n";
    int counter = 0;
    std::size_t lines = 0;
    for (const char c : out) lines += c == '\n' ? 1 : 0;
    // Both limits are checked before a unit is added, so the text can exceed either one by a
    // single unit.
    while (out.size() < target_bytes && lines < target_lines) {
        const std::size_t before = out.size();
        const std::string suffix = std::to_string(package) + "_" + std::to_string(module) + "_" + std::to_string(counter);
        // Every third unit is a 57-line class with two methods, and the others are 25-line
        // functions, so three units give 107 lines.
        if (counter % 3 == 0) {
            out += "class Widget" + suffix + " {\n";
            out += "    let Str name with get, set := \"widget\";\n";
            out += "    let count := 0;\n";
            out += "    let items := [];\n\n";
            append_function(out, random, "render_" + std::to_string(counter), "    ", true);
            append_function(out, random, "update_" + std::to_string(counter), "    ", true);
            out += "}\n\n";
        } else {
            append_function(out, random, "helper_" + suffix, "", false);
        }
        // Only the newly appended text is scanned, so the line count stays linear in the output.
        for (std::size_t i = before; i < out.size(); ++i) lines += out[i] == '\n' ? 1 : 0;
        ++counter;
    }
    return out;
}

std::string cross_referenced_module_name(int package, int module) {
    char name[32];
    // Zero-padding makes names the same width: (3, 7) gives "pkg003/mod07".
    std::snprintf(name, sizeof name, "pkg%03d/mod%02d", package, module);
    return name;
}

std::string cross_referenced_module(int package, int module, int package_count, int modules_per_package) {
    // The modules form a ring in which each imports the helper of the next and the last wraps to
    // the first. With 2 packages of 3 modules, (1, 2) gives (1 * 3 + 2 + 1) % 6 = 0, that is
    // pkg000/mod00.
    const int next = (package * modules_per_package + module + 1) % (package_count * modules_per_package);
    const int next_package = next / modules_per_package, next_module = next % modules_per_package;
    const std::string p = std::to_string(package), m = std::to_string(module);
    // The values fill the "@" marks in order: the imported module, its package and module, the
    // starting total package * 100 + module (102 for (1, 2)), then p and m for the class and again
    // for the helper.
    std::string text = fill(
        "from @ import helper_@_@ as imported_helper;\n\n"
        "let shared_total := @;\n\n"
        "class Shape_@_@ extends BaseShape {\n"
        "  let Num width with get, set, := 0;\n"
        "  method area(scale) {\n"
        "    let result := self.width * scale;\n"
        "    return result + shared_total;\n"
        "  }\n"
        "}\n\n"
        "function helper_@_@(value, factor) {\n"
        "  let doubled := value * 2;\n"
        "  for (item in [1, 2, 3]) {\n"
        "    shared_total := shared_total + item * factor;\n"
        "  }\n"
        "  return describe(doubled) + imported_helper(value) + shared_total;\n"
        "}\n",
        {cross_referenced_module_name(next_package, next_module), std::to_string(next_package), std::to_string(next_module),
         std::to_string(package * 100 + module), p, m, p, m});
    // Twelve fillers with fixed names are added to each module, enlarging every text by the same
    // amount.
    for (int k = 0; k < 12; ++k) {
        const std::string n = std::to_string(k);
        text += fill(
            "\nfunction filler_@(left, right) {\n  let sum := left + right;\n  if (sum >= @) {\n"
            "    return sum * 2;\n  }\n  return sum <= 0 ? 0 : sum - 1;\n}\n",
            {n, n});
    }
    // Only module (0, 0) defines describe, which every helper calls, so every other module refers
    // to a name defined elsewhere.
    if (package == 0 && module == 0) text += "\nfunction describe(value) {\n  return \"value \" _ value;\n}\n";
    return text;
}

std::string calling_module(int index) {
    const std::string n = std::to_string(index);
    // helper calls itself, which gives each module a call to its own function.
    std::string text = "class Shape" + n + " {\n  let Num width with get, set;\n  method area(scale) {\n"
                       "    return self.get_width() * scale;\n  }\n}\n\n"
                       "function helper" + n + "(value, factor) {\n  let doubled := value * factor;\n"
                       "  return describe(doubled, factor) + helper" + n + "(value - 1, 2);\n}\n";
    // Each filler also calls itself by its numbered name.
    for (int k = 0; k < 8; ++k) {
        const std::string f = std::to_string(k);
        text += "\nfunction filler" + f + "(left, right) {\n  let sum := left + right;\n"
                "  return sum > " + f + " ? filler" + f + "(sum, 1) : sum;\n}\n";
    }
    // Only index 0 defines describe, which every helper in the other modules calls.
    if (index == 0) text += "\nfunction describe(value, detail) {\n  return \"value \" _ value _ detail;\n}\n";
    return text;
}

// Each step adds 10 lines, and steps are added until the count reaches `lines`: for 25, three
// steps give 30 lines. The size check adds one step even when `lines` is 0. Steps call describe,
// helper7 and Shape3, which calling_module defines for indices 0, 7 and 3.
std::string calling_document(std::size_t lines) {
    std::string text;
    for (int i = 0; text.size() < 1 || std::count(text.begin(), text.end(), '\n') < static_cast<std::ptrdiff_t>(lines); ++i) {
        const std::string n = std::to_string(i);
        text += "function step" + n + "(first, second, third) {\n"
                "  let total := first + second;\n"
                "  total := describe(total, third);\n"
                "  total := helper7(total, step" + n + "(first, second, third));\n"
                "  let shape := new Shape3(total);\n"
                "  say shape.area(2, detail: 1);\n"
                "  if (total > 10) {\n"
                "    return total;\n"
                "  }\n"
                "}\n";
    }
    return text;
}

std::string one_line_source(std::size_t statements) {
    std::string text;
    // 24 bytes per statement is an estimate; a longer text simply grows past the reserve.
    text.reserve(statements * 24);
    for (std::size_t i = 0; i < statements; ++i) {
        text += "let v" + std::to_string(i) + " := " + std::to_string(i) + " + w; ";
    }
    text += "\n";
    return text;
}

std::string deeply_nested_source(std::size_t depth) {
    std::string text = "function nested(w) {\n  return ";
    for (std::size_t i = 0; i < depth; ++i) text += "(\n";
    for (std::size_t i = 0; i < depth; ++i) text += "[\n";
    text += "w";
    for (std::size_t i = 0; i < depth; ++i) text += "]";
    for (std::size_t i = 0; i < depth; ++i) text += ")";
    text += ";\n";
    // A second nest of depth blocks follows, so statement nesting is tested as well as expression
    // nesting.
    for (std::size_t i = 0; i < depth; ++i) text += "{\n";
    text += "say w;\n";
    for (std::size_t i = 0; i < depth; ++i) text += "}\n";
    text += "}\n";
    return text;
}

}  // namespace vesk::bench
