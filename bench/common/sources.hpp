// Every generated VeskScript text the benchmarks read. Each generator is deterministic: the same
// arguments always give the same text, so runs compare. The generators differ in what they are
// shaped to exercise; a benchmark names the one it measures.
#pragma once

#include <cstddef>
#include <string>

namespace vesk::bench {

// ---- Documents the editor has open ----

// A module of about `lines` lines that looks like real code: imports, POD and comments, classes
// with fields and methods, functions with loops, lambdas, dictionaries, exceptions and switches.
// Each unit of about 70 lines declares Shape<n>, compute<n> and check<n>.
std::string realistic_source(std::size_t lines);

// About `lines` lines of ten-line functions step<n>, each making four calls with positional and
// named arguments of `describe`, `helper7`, itself and `Shape3.area` (see `calling_module`).
std::string calling_document(std::size_t lines);

// ---- Hostile shapes ----

// `statements` short statements ("let v<n> := <n> + w;", one use and one declaration each) all on
// one line, then a line feed: a text whose every position lies on one long line.
std::string one_line_source(std::size_t statements);

// A function whose body nests `depth` parenthesised expressions, `depth` list literals and
// `depth` blocks, one level per line, around a use of a name: a text far deeper than people write.
std::string deeply_nested_source(std::size_t depth);

// ---- Parse throughput ----

// At least `bytes` bytes of one module after another, together using nearly every construct of
// the grammar: templates, regular expressions, destructuring, pipelines, hash slices, triple-quoted
// strings and statements without a closing semicolon.
std::string grammar_showcase_source(std::size_t bytes);

// ---- Workspaces of module files ----

// "acme/pkg<package>/mod<module>": the module path (and the file below "modules/", plus ".vkm")
// of `generated_module`.
std::string module_name(int package, int module);

// One module's source of about `target_bytes` bytes or `target_lines` lines, whichever is
// reached first: imports from up to three modules "acme/pkg<p>/mod<0-7>" of the same or earlier
// packages, a POD block, and classes Widget<p>_<m>_<k> and functions helper_<p>_<m>_<k> with
// loops, conditionals, collections, exceptions and calls.
std::string generated_module(int package, int module, std::size_t target_bytes,
                             std::size_t target_lines = static_cast<std::size_t>(-1));

// The module layout of the navigation benchmark: "pkg<3 digits>/mod<2 digits>".
std::string cross_referenced_module_name(int package, int module);

// About 2 KB of VeskScript for module `module` of `package` in a workspace of `package_count`
// packages of `modules_per_package` modules: a class extending BaseShape, a few functions with
// parameters and locals, an import of the next module, a call of `describe` (declared only in
// the first module) and five occurrences of `shared_total`.
std::string cross_referenced_module(int package, int module, int package_count, int modules_per_package);

// A small module for the call features: class Shape<index>, function helper<index> calling
// `describe` (declared only by module 0) and itself, and eight recursive filler functions.
std::string calling_module(int index);

}  // namespace vesk::bench
