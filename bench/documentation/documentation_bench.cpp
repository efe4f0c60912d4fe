// The documentation index and the cache behind documented hovers, measured the way the editor
// sees them: "vesk.indexDocs" with a work-done token over a generated workspace of 2,000 module
// files, each with a POD block, until its answer arrives; and a hover on an imported module.
// The renderer is a stand-in shell script ("pod_parse" on PATH) that prints the POD lines and
// logs its runs, so the figures are the server's own work plus one small process per file.
// Counters: the progress messages of one index, the files indexed and documented, and the
// renderer runs per hover after the first (0: the cache answers).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/generated_workspace.hpp"
#include "common/sources.hpp"
#include "lsp/test_client.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::lsp::json;
using Editor = vesk::lsp::testing::TestClient;

constexpr int package_count = 250;
constexpr int modules_per_package = 8;  // 2,000 module files
constexpr std::size_t module_bytes = 2 * 1024;

// The workspace and the renderer, written once per run and removed at exit.
class DocumentedWorkspace {
public:
    DocumentedWorkspace() {
        vesk::test::write_file(root() / "scripts/main.vks",
                                  "from " + vesk::bench::module_name(3, 4) + " import helper_0;\n");
        vesk::test::write_file(bin() / "pod_parse", "#!/bin/sh\n"
                                                       "echo run >> \"$0.runs\"\n"
                                                       "exec /bin/sed -n '/^=pod/,/^=cut/p' \"$3\"\n");
        fs::permissions(bin() / "pod_parse", fs::perms::owner_all);
        ::setenv("PATH", bin().c_str(), 1);
        ::setenv("HOME", bin().c_str(), 1);
        ::unsetenv("VESKLIB");
        ::unsetenv("VESK_STDLIB");
    }

    const fs::path& root() const { return files_.root(); }
    fs::path bin() const { return files_.bin(); }
    std::string root_uri() const { return files_.root_uri(); }

    std::size_t renderer_runs() const {
        std::ifstream in(bin() / "pod_parse.runs");
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

private:
    vesk::bench::GeneratedWorkspace files_{
        "vesk-documentation-bench",
        {package_count, modules_per_package, vesk::bench::module_name,
         [](int package, int module) { return vesk::bench::generated_module(package, module, module_bytes); }}};
};

DocumentedWorkspace& documented_workspace() {
    static DocumentedWorkspace workspace;
    return workspace;
}

std::size_t progress_messages(Editor& editor, int token) {
    std::size_t count = 0;
    for (const auto& message : editor.inbox()) {
        count += message.value("method", "") == "$/progress" && message["params"]["token"] == token ? 1 : 0;
    }
    return count;
}

// Per iteration: the cache is emptied by a watched-files change (outside the timing; it also
// re-indexes the workspace), then one "vesk.indexDocs" renders all 2,000 files.
void index_docs_cold_cache(benchmark::State& state) {
    auto& workspace = documented_workspace();
    Editor editor;
    editor.initialize({{"capabilities", json::object()}, {"rootUri", workspace.root_uri()}});
    int token = 0;
    json result;
    for (auto _ : state) {
        state.PauseTiming();
        editor.notify("workspace/didChangeWatchedFiles", {{"changes", json::array()}});
        editor.sync();
        state.ResumeTiming();
        result = editor.request("workspace/executeCommand", {{"command", "vesk.indexDocs"}, {"workDoneToken", ++token}})["result"];
    }
    state.counters["progress_messages"] = static_cast<double>(progress_messages(editor, token));
    state.counters["indexed"] = result.value("indexed", -1.0);
    state.counters["documented"] = result.value("documented", -1.0);
}

// The same index once everything is cached: the cost of the walk, the cancellation checks and
// the 2,002 progress messages alone.
void index_docs_warm_cache(benchmark::State& state) {
    auto& workspace = documented_workspace();
    Editor editor;
    editor.initialize({{"capabilities", json::object()}, {"rootUri", workspace.root_uri()}});
    editor.request("workspace/executeCommand", {{"command", "vesk.indexDocs"}});
    const std::size_t runs_before = workspace.renderer_runs();
    int token = 0;
    json result;
    for (auto _ : state) {
        result = editor.request("workspace/executeCommand", {{"command", "vesk.indexDocs"}, {"workDoneToken", ++token}})["result"];
    }
    state.counters["progress_messages"] = static_cast<double>(progress_messages(editor, token));
    state.counters["documented"] = result.value("documented", -1.0);
    state.counters["renderer_runs"] = static_cast<double>(workspace.renderer_runs() - runs_before);
}

// A hover on the module path of an import: the first renders, every later one is served from
// the cache.
void hover_on_documented_module(benchmark::State& state) {
    auto& workspace = documented_workspace();
    Editor editor;
    editor.initialize({{"capabilities", json::object()}, {"rootUri", workspace.root_uri()}});
    const json params = {{"textDocument", {{"uri", workspace.root_uri() + "/scripts/main.vks"}}},
                         {"position", {{"line", 0}, {"character", 8}}}};
    const json first = editor.request("textDocument/hover", params)["result"];
    if (!first.is_object() || !first["contents"].is_object()) state.SkipWithError("the first hover showed no documentation");
    const std::size_t runs_before = workspace.renderer_runs();
    for (auto _ : state) {
        json hover = editor.request("textDocument/hover", params);
        benchmark::DoNotOptimize(hover);
    }
    state.counters["renderer_runs_after_first"] = static_cast<double>(workspace.renderer_runs() - runs_before);
}

BENCHMARK(index_docs_cold_cache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(index_docs_warm_cache)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(hover_on_documented_module)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
