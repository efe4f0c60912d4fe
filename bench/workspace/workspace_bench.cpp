// Start-up indexing of a generated workspace and re-analysis of one large open document, each
// measured against raw tree-sitter parsing of the same text. After the runs the program prints
// the ratios and the peak resident memory that indexing needs per megabyte of source.
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analyzer.hpp"
#include "common/generated_workspace.hpp"
#include "common/raw_parse.hpp"
#include "common/sources.hpp"
#include "support/file_text.hpp"
#include "vesk/grammar.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::analysis::Analyzer;

constexpr int package_count = 250;
constexpr int modules_per_package = 8;  // 2,000 module files
constexpr std::size_t module_bytes = 10 * 1024;
constexpr std::size_t large_document_lines = 10000;

using vesk::bench::GeneratedWorkspace;

// The generated workspace, written once per run and removed at exit.
GeneratedWorkspace& generated_workspace() {
    static GeneratedWorkspace workspace(
        "vesk-bench", {package_count, modules_per_package, vesk::bench::module_name, [](int package, int module) {
                           return vesk::bench::generated_module(package, module, module_bytes);
                       }});
    return workspace;
}

const std::string& large_document() {
    static const std::string text =
        vesk::bench::generated_module(7, 3, static_cast<std::size_t>(-1), large_document_lines);
    return text;
}

// Reading the files is part of both sides: indexing cannot avoid it either.
void BM_RawParseWorkspaceFiles(benchmark::State& state) {
    const GeneratedWorkspace& workspace = generated_workspace();
    vesk::bench::RawParser parser;
    for (auto _ : state) {
        for (const fs::path& file : workspace.files()) {
            const auto text = vesk::support::read_utf8_file(file);
            parser.parse(*text);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * workspace.source_bytes()));
}

void BM_IndexWorkspace(benchmark::State& state) {
    const GeneratedWorkspace& workspace = generated_workspace();
    std::size_t indexed = 0;
    for (auto _ : state) {
        auto analyzer = std::make_unique<Analyzer>(Analyzer::with_module_roots({workspace.root()}, {}));
        indexed = analyzer->workspace_documents().size();
        benchmark::DoNotOptimize(indexed);
        // Start-up ends with the analyzer built; dropping it is not part of it.
        state.PauseTiming();
        analyzer.reset();
        state.ResumeTiming();
    }
    state.counters["documents"] = static_cast<double>(indexed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * workspace.source_bytes()));
}

// The document analysis alone, on texts already in memory and with a workspace that resolves
// nothing: what indexing costs beyond it is the store's own overhead.
void BM_DocumentAnalysisWorkspaceTexts(benchmark::State& state) {
    const GeneratedWorkspace& workspace = generated_workspace();
    std::vector<std::string> texts;
    for (const fs::path& file : workspace.files()) texts.push_back(*vesk::support::read_utf8_file(file));
    const vesk::analysis::Workspace empty;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            auto document = vesk::analysis::parse_workspace_document(empty, "untitled:bench", text);
            benchmark::DoNotOptimize(document);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * workspace.source_bytes()));
}

void BM_RawParseLargeDocument(benchmark::State& state) {
    const std::string& text = large_document();
    vesk::bench::RawParser parser;
    for (auto _ : state) parser.parse(text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Every keystroke re-analyses the whole open document inside an indexed workspace.
void BM_UpsertLargeDocument(benchmark::State& state) {
    const std::string& text = large_document();
    Analyzer analyzer = Analyzer::with_module_roots({generated_workspace().root()}, {});
    const std::string uri = "file://" + (generated_workspace().root() / "modules/acme/open.vkm").string();
    for (auto _ : state) {
        auto diagnostics = analyzer.upsert_document(uri, text);
        benchmark::DoNotOptimize(diagnostics);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_RawParseWorkspaceFiles)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_IndexWorkspace)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DocumentAnalysisWorkspaceTexts)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RawParseLargeDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpsertLargeDocument)->Unit(benchmark::kMillisecond);

// Resident set sizes from /proc/self/status, in kibibytes.
long status_kib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// Peak resident memory added while indexing (and holding) the workspace, per MB of source.
// Measured before any benchmark runs, while the allocator holds no freed memory to reuse.
double indexing_peak_rss_per_source_mb() {
    const GeneratedWorkspace& workspace = generated_workspace();
    // Writing 5 to clear_refs resets the peak to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS");
    long peak = 0;
    {
        const Analyzer analyzer = Analyzer::with_module_roots({workspace.root()}, {});
        benchmark::DoNotOptimize(analyzer.workspace_documents().size());
        peak = status_kib("VmHWM");
    }
    const double source_mib = static_cast<double>(workspace.source_bytes()) / (1024.0 * 1024.0);
    return static_cast<double>(peak - before) / 1024.0 / source_mib;
}

// Remembers the CPU time per iteration (the machine may be shared) of every run for the ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double ratio(const std::string& measured, const std::string& baseline) const {
        const auto m = times_.find(measured);
        const auto b = times_.find(baseline);
        return m == times_.end() || b == times_.end() ? 0.0 : m->second / b->second;
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const GeneratedWorkspace& workspace = generated_workspace();
    const double peak_rss_per_mb = indexing_peak_rss_per_source_mb();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nworkspace: %zu files, %.1f MB of source; large document: %zu lines\n", workspace.files().size(),
                static_cast<double>(workspace.source_bytes()) / (1024.0 * 1024.0), large_document_lines);
    std::printf("indexing / raw parse:          %.2fx (target <= 1.30x)\n",
                reporter.ratio("BM_IndexWorkspace/min_time:3.000", "BM_RawParseWorkspaceFiles/min_time:3.000"));
    std::printf("  of which document analysis:  %.2fx of raw parse; the store adds %.2fx\n",
                reporter.ratio("BM_DocumentAnalysisWorkspaceTexts/min_time:3.000",
                               "BM_RawParseWorkspaceFiles/min_time:3.000"),
                reporter.ratio("BM_IndexWorkspace/min_time:3.000", "BM_DocumentAnalysisWorkspaceTexts/min_time:3.000"));
    std::printf("upsert / raw parse (10k lines): %.2fx (target <= 1.30x)\n",
                reporter.ratio("BM_UpsertLargeDocument", "BM_RawParseLargeDocument"));
    std::printf("indexing peak RSS:             %.1f MB per MB of source\n", peak_rss_per_mb);
    benchmark::Shutdown();
    return 0;
}
