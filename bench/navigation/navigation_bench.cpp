// Latency distributions of the editor queries on a generated workspace of 2,000 module files:
// definition (through an import and through the workspace-wide fallback), references of a name
// used in every file, completion, hover, and rename of a name with 10,000 occurrences. Each
// benchmark reports the 50th, 90th and 99th percentile of single-query latency in milliseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "common/generated_workspace.hpp"
#include "common/raw_parse.hpp"
#include "common/sources.hpp"
#include "lsp/server/conversions.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::analysis::Analyzer;
using vesk::analysis::Position;
using vesk::bench::cross_referenced_module_name;

constexpr int package_count = 100;
constexpr int modules_per_package = 20;  // 2,000 module files
constexpr int shared_uses_per_module = 5;  // 10,000 occurrences of shared_total

std::string generated_module(int package, int module) {
    return vesk::bench::cross_referenced_module(package, module, package_count, modules_per_package);
}

Position position_of(const std::string& text, const std::string& needle, std::size_t nth = 0, std::uint32_t offset = 1) {
    std::size_t at = text.find(needle);
    for (std::size_t i = 0; i < nth && at != std::string::npos; ++i) at = text.find(needle, at + 1);
    if (at == std::string::npos) throw std::runtime_error("fixture text lacks " + needle);
    const std::size_t line_start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    return Position{static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')),
                    static_cast<std::uint32_t>(at - line_start) + offset};
}

// `root` binds to `files.root()` in its initializer, so `files` must stay declared above it. The
// analyzer is only built in the constructor body, after the generated files exist.
struct Workspace {
    vesk::bench::GeneratedWorkspace files{"vesk-navigation-bench",
                                          {package_count, modules_per_package, cross_referenced_module_name, generated_module}};
    const fs::path& root = files.root();
    std::unique_ptr<Analyzer> analyzer;
    std::string open_uri;
    std::string open_text;

    Workspace() {
        analyzer = std::make_unique<Analyzer>(Analyzer::with_module_roots({root}, {root / "none"}));
        // The editor has one module open.
        open_text = generated_module(50, 10);
        // The URI is built from the same (50, 10) pair whose generated text was just opened, under
        // root/modules with the ".vkm" extension.
        open_uri = "file://" + (root / "modules" / (cross_referenced_module_name(50, 10) + ".vkm")).string();
        analyzer->upsert_document(open_uri, open_text);
    }
};

// A function-local static: the first benchmark to call this generates and indexes the workspace,
// and every later one reuses it. Because each benchmark calls this before `measure`, that cost
// never lands in a timed sample.
Workspace& workspace() {
    static Workspace instance;
    return instance;
}

template <typename T>
double size_of(const std::optional<T>& result) {
    return result ? 1.0 : 0.0;
}
template <typename T>
double size_of(const std::vector<T>& result) {
    return static_cast<double>(result.size());
}
// An error reports -1, so a failed query stands apart from a successful empty result of 0.
template <typename T, typename E>
double size_of(const std::expected<T, E>& result) {
    return result ? static_cast<double>(result->size()) : -1.0;
}

// Runs `query` once per iteration and reports its latency percentiles and the size of its
// result (1 or 0 for a single answer), which shows that the query found what it should.
template <typename Query>
void measure(benchmark::State& state, Query query) {
    std::vector<double> samples;
    // Holds the size of the last iteration's result only.
    double results = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = query();
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(result);
        samples.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        results = size_of(result);
    }
    state.counters["results"] = results;
    std::ranges::sort(samples);
    // Index floor(p × n), clamped to the last sample. With 300 samples p50 is index 150 and p99
    // index 297; with 20 samples p99 is floor(19.8) = 19, the maximum.
    const auto percentile = [&](double p) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * static_cast<double>(samples.size())))];
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p90_ms"] = percentile(0.90);
    state.counters["p99_ms"] = percentile(0.99);
}

void BM_DefinitionThroughImport(benchmark::State& state) {
    auto& w = workspace();
    const Position at = position_of(w.open_text, "imported_helper(value)");
    measure(state, [&] { return w.analyzer->definition(w.open_uri, at.line, at.character); });
}

void BM_DefinitionWorkspaceFallback(benchmark::State& state) {
    auto& w = workspace();
    const Position at = position_of(w.open_text, "describe(doubled)");
    measure(state, [&] { return w.analyzer->definition(w.open_uri, at.line, at.character); });
}

void BM_ReferencesOfACommonName(benchmark::State& state) {
    auto& w = workspace();
    const Position at = position_of(w.open_text, "describe(doubled)");
    measure(state, [&] { return w.analyzer->references(w.open_uri, at.line, at.character, true); });
}

void BM_Completion(benchmark::State& state) {
    auto& w = workspace();
    // Offset 0 puts the cursor on the first character of `return`, the start of a statement.
    const Position at = position_of(w.open_text, "return describe", 0, 0);
    measure(state, [&] { return w.analyzer->completions(w.open_uri, at.line, at.character); });
}

void BM_HoverOnASymbol(benchmark::State& state) {
    auto& w = workspace();
    const Position at = position_of(w.open_text, "doubled)");
    measure(state, [&] { return w.analyzer->hover(w.open_uri, at.line, at.character); });
}

void BM_HoverOnAnOperator(benchmark::State& state) {
    auto& w = workspace();
    // Offset 0 puts the cursor on the `<` of `<=`, so the hover is asked of the operator, not of
    // an operand.
    const Position at = position_of(w.open_text, "<= 0", 0, 0);
    measure(state, [&] { return w.analyzer->hover(w.open_uri, at.line, at.character); });
}

void BM_RenameTenThousandOccurrences(benchmark::State& state) {
    auto& w = workspace();
    // The cursor sits inside `shared_total` where it is assigned with `:=`.
    const Position at = position_of(w.open_text, "shared_total :=");
    measure(state, [&] { return w.analyzer->rename(w.open_uri, at.line, at.character, "grand_total"); });
}

// The same rename as the editor receives it: the edits grouped into a WorkspaceEdit and written
// as JSON text.
void BM_RenameAsProtocolText(benchmark::State& state) {
    auto& w = workspace();
    const Position at = position_of(w.open_text, "shared_total :=");
    measure(state, [&] {
        auto edits = w.analyzer->rename(w.open_uri, at.line, at.character, "grand_total");
        // A failed rename becomes an empty edit list, so every iteration still converts and
        // serialises something.
        auto edit = vesk::lsp::workspace_edit(edits ? std::move(*edits) : std::vector<vesk::analysis::WorkspaceTextEdit>{});
        // The returned optional is always engaged, so this benchmark's results counter reads 1
        // whatever the rename found. The timing covers the rename, the grouping and the JSON dump.
        return std::optional<std::string>(edit ? vesk::lsp::json(*edit).dump() : std::string());
    });
}

// Every module's class extends BaseShape: 2,000 subtypes, grouped and sorted.
void BM_SubtypesOfAClassExtendedEverywhere(benchmark::State& state) {
    auto& w = workspace();
    // Built directly with the open document's URI and empty ranges, instead of coming from a
    // prepare request.
    const vesk::analysis::TypeHierarchyItem base{"BaseShape", w.open_uri, "class", {}, {}, vesk::analysis::SymbolKind::Class};
    measure(state, [&] { return w.analyzer->subtypes(base); });
}

// Semantic tokens of a 10,000-line open document against raw parses of the same text: the
// ratio of the two mean times is the figure to watch.
const std::string& long_document() {
    // Static, so the 10,000-line text is generated once and this benchmark and the raw parse below
    // work on identical text.
    static const std::string text = vesk::bench::realistic_source(10000);
    return text;
}

void BM_SemanticTokensOfTenThousandLines(benchmark::State& state) {
    auto& w = workspace();
    const std::string uri = "file:///bench/long.vks";
    // Upserted before `measure`, so indexing the document is not timed.
    w.analyzer->upsert_document(uri, long_document());
    measure(state, [&] { return w.analyzer->semantic_tokens(uri); });
    // Removed afterwards so the long document does not stay in the shared analyzer. The benchmarks
    // registered after this one would otherwise run against it.
    w.analyzer->remove_document(uri);
}

// The yardstick for the benchmark above: the same text parsed without the analyzer.
void BM_RawParseOfTenThousandLines(benchmark::State& state) { vesk::bench::raw_parse_iterations(state, long_document()); }

// Benchmarks run in registration order, so the subtype query is the one that builds the shared
// workspace, and the semantic-token benchmark adds and removes its document before the navigation
// queries run.
BENCHMARK(BM_SubtypesOfAClassExtendedEverywhere)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SemanticTokensOfTenThousandLines)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawParseOfTenThousandLines)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefinitionThroughImport)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefinitionWorkspaceFallback)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencesOfACommonName)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Completion)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverOnASymbol)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverOnAnOperator)->Iterations(300)->Unit(benchmark::kMillisecond);
// With 30 iterations the p99 index is floor(29.7) = 29, the slowest sample.
BENCHMARK(BM_RenameTenThousandOccurrences)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameAsProtocolText)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
