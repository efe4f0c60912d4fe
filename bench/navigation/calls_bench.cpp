// Latency of the call features on a generated workspace of 2,000 module files, each calling
// `describe` (declared in the first module) from a function, with a 10,000-line document open:
// incoming calls of `describe`, signature help inside a call, and the inlay hints of a screenful
// of the open document. Each benchmark reports the 50th, 90th and 99th percentile of one query's
// latency in milliseconds and the size of its result.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "common/generated_workspace.hpp"
#include "common/sources.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::analysis::Analyzer;
using vesk::analysis::Position;
using vesk::analysis::Range;

constexpr int module_count = 2000;
constexpr int open_document_lines = 10000;

struct Workspace {
    // pkg000/mod00 to pkg099/mod19.
    vesk::bench::GeneratedWorkspace files{
        "vesk-calls-bench",
        {module_count / 20, 20, vesk::bench::cross_referenced_module_name,
         [](int package, int module) { return vesk::bench::calling_module(package * 20 + module); }}};
    const fs::path& root = files.root();
    std::unique_ptr<Analyzer> analyzer;
    std::string open_uri;
    std::string open_text;

    Workspace() {
        analyzer = std::make_unique<Analyzer>(Analyzer::with_module_roots({root}, {root / "none"}));
        open_text = vesk::bench::calling_document(open_document_lines);
        open_uri = "file://" + (root / "open.vks").string();
        analyzer->upsert_document(open_uri, open_text);
    }
};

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

template <typename Query>
void measure(benchmark::State& state, Query query) {
    std::vector<double> samples;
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
    const auto percentile = [&](double p) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * static_cast<double>(samples.size())))];
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p90_ms"] = percentile(0.90);
    state.counters["p99_ms"] = percentile(0.99);
}

// The middle of the open document: line 5,000 starts a function.
constexpr std::uint32_t middle_line = open_document_lines / 2;

void BM_IncomingCallsFromEveryModule(benchmark::State& state) {
    auto& w = workspace();
    std::optional<vesk::analysis::CallHierarchyItem> item;
    for (const auto* document : w.analyzer->all_documents()) {
        for (const auto& symbol : document->symbols) {
            if (symbol.name == "describe") item = vesk::analysis::hierarchy_item(symbol);
        }
        if (item) break;
    }
    if (!item) throw std::runtime_error("describe is not declared");
    measure(state, [&] { return w.analyzer->incoming_calls(*item); });
}

void BM_SignatureHelpInTheMiddle(benchmark::State& state) {
    auto& w = workspace();
    // Inside the second argument of `describe(total, third)`.
    const Position at{middle_line + 2, 26};
    measure(state, [&] { return w.analyzer->signature_help(w.open_uri, at.line, at.character); });
}

void BM_InlayHintsOfAScreen(benchmark::State& state) {
    auto& w = workspace();
    const Range screen{{middle_line, 0}, {middle_line + 60, 0}};
    measure(state, [&] { return w.analyzer->inlay_hints(w.open_uri, screen); });
}

BENCHMARK(BM_IncomingCallsFromEveryModule)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignatureHelpInTheMiddle)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InlayHintsOfAScreen)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
