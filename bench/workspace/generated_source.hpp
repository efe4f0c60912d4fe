// Deterministic, realistic VeskScript for the benchmarks: modules with imports, classes with
// fields and methods, functions with loops, conditionals, collections and calls, comments and
// documentation blocks.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

namespace vesk::bench {

// A small linear congruential generator: the same seed always gives the same text.
class SourceRandom {
public:
    // The seed goes through the same multiply-add step as next, so even seed 0 starts from a
    // nonzero state; the constructor fixes the whole sequence of values that follows.
    explicit SourceRandom(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    // Returns a value in [0, bound) taken from the upper 31 bits of the state, where this kind of
    // generator varies most; bound must not be zero.
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>((state_ >> 33U) % bound);
    }

private:
    std::uint64_t state_;
};

// For example, module_name(3, 5) gives "acme/pkg3/mod5".
inline std::string module_name(int package, int module) {
    return "acme/pkg" + std::to_string(package) + "/mod" + std::to_string(module);
}

// Draws three numbers in a fixed order (the table term 0–99, the multiplier 1–9 and the loop bound
// 100–999), so the output depends on how many draws came before. Every call appends exactly 25
// lines whether or not is_method is set.
inline void append_function(std::string& out, SourceRandom& random, const std::string& name, const std::string& indent,
                            bool is_method) {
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
    out += i3 + "total += part * " + std::to_string(random.next(9) + 1) + ";\n";
    out += i2 + "} else {\n";
    out += i3 + "total := total - 1;\n";
    out += i2 + "}\n";
    out += i1 + "}\n";
    out += i1 + "while (total < " + std::to_string(100 + random.next(900)) + ") {\n";
    out += i2 + "total := total + length parts;\n";
    out += i1 + "}\n";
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

// One module's source of about `target_bytes` bytes or `target_lines` lines, whichever is
// reached first; it imports from up to three modules of the same or earlier packages.
inline std::string generated_module(int package, int module, std::size_t target_bytes,
                                    std::size_t target_lines = static_cast<std::size_t>(-1)) {
    // The seed is package * 1000 + module, so (7, 3) always seeds 7003 and yields the same text
    // each time.
    SourceRandom random(static_cast<std::uint64_t>(package) * 1000 + static_cast<std::uint64_t>(module));
    std::string out;
    // The loop stops only after a block pushes the size past the target, so the text overshoots by
    // up to one block; the extra reserve covers that.
    out.reserve(target_bytes + 2048);
    out += "// Module " + module_name(package, module) + ", generated for the benchmarks.\n\n";
    // Package 0 gets no imports, because the condition already fails at i = 0. Every other package
    // gets three imports, each from a package between 0 and itself and a module between 0 and 7.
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
    // Counts the header's lines once; after each block only the bytes just appended are scanned,
    // so the text is never rescanned.
    for (const char c : out) lines += c == '\n' ? 1 : 0;
    // Only one limit is in effect when the other is left at its maximum, as large_document does
    // with the byte limit.
    while (out.size() < target_bytes && lines < target_lines) {
        const std::size_t before = out.size();
        const std::string suffix = std::to_string(package) + "_" + std::to_string(module) + "_" + std::to_string(counter);
        // Blocks 0, 3, 6 and so on are classes with two methods (57 lines each); the rest are
        // 25-line free functions. The suffix keeps every name unique, e.g. Widget7_3_0 and then
        // helper_7_3_1.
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
        for (std::size_t i = before; i < out.size(); ++i) lines += out[i] == '\n' ? 1 : 0;
        ++counter;
    }
    return out;
}

}  // namespace vesk::bench
