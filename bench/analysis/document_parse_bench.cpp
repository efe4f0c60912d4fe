// Document::parse of a realistic 10,000-line module, alone and with the checks the analyzer adds
// (imports and undefined locals), against the raw tree-sitter parse of the same text. The ratios
// are printed after the runs.
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyzer.hpp"
#include "analysis/syntax/document.hpp"
#include "analysis/syntax/syntax_tree.hpp"
#include "analysis/features/undefined_locals.hpp"
#include "common/raw_parse.hpp"
#include "common/sources.hpp"

namespace {

const std::string& source() {
    static const std::string text = vesk::bench::realistic_source(10000);
    return text;
}

void raw_tree_sitter_parse(benchmark::State& state) { vesk::bench::raw_parse_iterations(state, source()); }

void document_parse(benchmark::State& state) {
    const std::string& text = source();
    for (auto _ : state) {
        auto document = vesk::analysis::Document::parse("file:///bench/shapes.vkm", text);
        benchmark::DoNotOptimize(document.symbols.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// What the analyzer runs for every open document: parsing plus the workspace checks, here with a
// workspace that resolves nothing.
void workspace_document_parse(benchmark::State& state) {
    const std::string& text = source();
    const vesk::analysis::Workspace workspace;
    for (auto _ : state) {
        auto document = vesk::analysis::parse_workspace_document(workspace, "file:///bench/shapes.vkm", text);
        benchmark::DoNotOptimize(document.diagnostics.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The check on a document stored by the analyzer, which walks the tree itself.
void undefined_locals(benchmark::State& state) {
    const auto document = vesk::analysis::parse_workspace_document({}, "file:///bench/shapes.vkm", source());
    for (auto _ : state) {
        auto diagnostics = undefined_local_diagnostics(document);
        benchmark::DoNotOptimize(diagnostics.data());
    }
}

// Hostile shapes: 20,000 statements on one line, and a text nested 20,000 levels deep. A raw parse
// of each is the yardstick; parsing the document and answering the editor's whole-document
// queries (semantic tokens, folding) and a selection at the innermost name should stay within a
// small factor of it, however long the line or deep the nesting.
const std::string& one_line() {
    static const std::string text = vesk::bench::one_line_source(20000);
    return text;
}

const std::string& nested() {
    static const std::string text = vesk::bench::deeply_nested_source(20000);
    return text;
}

void hostile_document_queries(benchmark::State& state, const std::string& text, vesk::analysis::Position inner) {
    for (auto _ : state) {
        auto analyzer = vesk::analysis::Analyzer::with_module_roots({}, {});
        analyzer.upsert_document("file:///bench/hostile.vks", text);
        auto tokens = analyzer.semantic_tokens("file:///bench/hostile.vks");
        auto folds = analyzer.folding_ranges("file:///bench/hostile.vks");
        auto selection = analyzer.selection_ranges("file:///bench/hostile.vks", std::span(&inner, 1));
        benchmark::DoNotOptimize(tokens.data());
        benchmark::DoNotOptimize(folds.data());
        benchmark::DoNotOptimize(selection.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void raw_parse_one_line(benchmark::State& state) { vesk::bench::raw_parse_iterations(state, one_line()); }
void one_line_document(benchmark::State& state) {
    // The last statement's "w": the far end of the line.
    const auto column = static_cast<std::uint32_t>(one_line().size() - 4);
    hostile_document_queries(state, one_line(), vesk::analysis::Position{0, column});
}
void raw_parse_nested(benchmark::State& state) { vesk::bench::raw_parse_iterations(state, nested()); }
void nested_document(benchmark::State& state) {
    // The "w" inside the parentheses and lists: one line per level above it.
    hostile_document_queries(state, nested(), vesk::analysis::Position{2 * 20000 + 1, 0});
}

BENCHMARK(raw_tree_sitter_parse)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(8);
BENCHMARK(raw_parse_one_line)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(one_line_document)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(raw_parse_nested)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(nested_document)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(document_parse)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(8);
BENCHMARK(workspace_document_parse)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(8);
BENCHMARK(undefined_locals)->Unit(benchmark::kMillisecond);

struct Timing {
    double real = 0;  // seconds per iteration
    double cpu = 0;
};

// Remembers the time per iteration of every run next to the console output. With repetitions,
// the fastest repetition counts: it is the one least disturbed by other work on the machine.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations <= 0 || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const auto iterations = static_cast<double>(run.iterations);
            const Timing timing{run.real_accumulated_time / iterations, run.cpu_accumulated_time / iterations};
            const auto [entry, inserted] = times.emplace(run.run_name.function_name, timing);
            if (!inserted) {
                entry->second.real = std::min(entry->second.real, timing.real);
                entry->second.cpu = std::min(entry->second.cpu, timing.cpu);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Timing> times;
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the two parses alternate, so that a busy machine disturbs both alike.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args;
    args.reserve(static_cast<std::size_t>(argc) + 1);
    args.push_back(argv[0]);
    args.push_back(interleave.data());
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    const auto document = vesk::analysis::Document::parse("file:///bench/shapes.vkm", source());
    std::printf("source: %zu lines, %zu bytes, %zu symbols, %zu diagnostics\n", document.line_offsets.size(),
                document.text.size(), document.symbols.size(), document.diagnostics.size());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto print_ratio_to = [&](const char* yardstick, const char* label, const char* measured, const char* target) {
        const auto raw = reporter.times.find(yardstick);
        const auto full = reporter.times.find(measured);
        if (raw != reporter.times.end() && full != reporter.times.end() && raw->second.real > 0 &&
            raw->second.cpu > 0) {
            std::printf("%s / raw tree-sitter parse: %.3fx real time, %.3fx CPU time (target %s)\n", label,
                        full->second.real / raw->second.real, full->second.cpu / raw->second.cpu, target);
        }
    };
    const auto print_ratio = [&](const char* label, const char* measured) {
        print_ratio_to("raw_tree_sitter_parse", label, measured, "<= 1.3x");
    };
    print_ratio("Document::parse", "document_parse");
    print_ratio("parse_workspace_document", "workspace_document_parse");
    print_ratio_to("raw_parse_one_line", "20,000 statements on one line: open, tokens, folds, selection", "one_line_document",
                   "<= 3x");
    print_ratio_to("raw_parse_nested", "nested 20,000 deep: open, tokens, folds, selection", "nested_document", "<= 3x");
    benchmark::Shutdown();
    return 0;
}
