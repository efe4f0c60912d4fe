// Document::parse of a realistic 10,000-line module against the raw tree-sitter parse of the
// same text. The ratio of the two is printed after the runs.
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "analysis/document.hpp"
#include "analysis/syntax_tree.hpp"
#include "realistic_source.hpp"

namespace {

const std::string& source() {
    static const std::string text = vesk::bench::realistic_source(10000);
    return text;
}

void raw_tree_sitter_parse(benchmark::State& state) {
    const std::string& text = source();
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, vesk::analysis::vesk_language());
    for (auto _ : state) {
        TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
        benchmark::DoNotOptimize(tree);
        ts_tree_delete(tree);
    }
    ts_parser_delete(parser);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void document_parse(benchmark::State& state) {
    const std::string& text = source();
    for (auto _ : state) {
        auto document = vesk::analysis::Document::parse("file:///bench/shapes.vkm", text);
        benchmark::DoNotOptimize(document.symbols.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void undefined_locals(benchmark::State& state) {
    const auto document = vesk::analysis::Document::parse("file:///bench/shapes.vkm", source());
    for (auto _ : state) {
        auto diagnostics = document.undefined_local_diagnostics();
        benchmark::DoNotOptimize(diagnostics.data());
    }
}

BENCHMARK(raw_tree_sitter_parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(document_parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(undefined_locals)->Unit(benchmark::kMillisecond);

// Remembers the mean real time per iteration of every run next to the console output.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0) {
                times[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto document = vesk::analysis::Document::parse("file:///bench/shapes.vkm", source());
    std::printf("source: %zu lines, %zu bytes, %zu symbols, %zu diagnostics\n", document.line_offsets.size(),
                document.text.size(), document.symbols.size(), document.diagnostics.size());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time_of = [&reporter](std::string_view name) {
        for (const auto& [run, seconds] : reporter.times) {
            if (run.starts_with(name)) {
                return seconds;
            }
        }
        return 0.0;
    };
    const double raw = time_of("raw_tree_sitter_parse");
    const double full = time_of("document_parse");
    if (raw > 0 && full > 0) {
        std::printf("Document::parse / raw tree-sitter parse: %.3fx (target <= 1.3x)\n", full / raw);
    }
    benchmark::Shutdown();
    return 0;
}
