// One keystroke in a 10,000-line open document, measured the way the editor sees it: a ranged
// "textDocument/didChange" through the in-process server until its "publishDiagnostics" arrives,
// against the raw tree-sitter parse of the same text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/raw_parse.hpp"
#include "common/sources.hpp"
#include "lsp/test_client.hpp"

namespace {

using vesk::lsp::json;

const std::string& source() {
    static const std::string text = vesk::bench::realistic_source(10000);
    return text;
}

void raw_tree_sitter_parse(benchmark::State& state) { vesk::bench::raw_parse_iterations(state, source()); }

// The editor on the other end of the channels is the tests' scripted client.
using Editor = vesk::lsp::testing::TestClient;

// Sends a notification and waits for the diagnostics it publishes.
std::size_t notify_and_wait(Editor& editor, const std::string& method, json params) {
    editor.notify(method, std::move(params));
    json published = editor.next_published();
    return published.is_null() ? 0 : published["diagnostics"].size();
}

// Opens the 10,000-line document, then per iteration sends one didChange with `typed` inserted at
// the start of each of `lines` (and deleted again on the next iteration), until its diagnostics
// arrive. No toolchain programs are on PATH, so this measures the server itself.
void type_at(benchmark::State& state, const std::vector<int>& lines, const std::string& typed, int character = 0) {
    ::setenv("PATH", "/nonexistent-bench-path", 1);
    Editor editor;
    editor.initialize({{"capabilities", json::object()}, {"rootUri", "file:///nonexistent-bench-root"}});
    const std::string uri = "file:///nonexistent-bench-root/modules/Big.vkm";
    notify_and_wait(editor, "textDocument/didOpen",
                           {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", source()}}}});
    int version = 1;
    bool insert = true;
    for (auto _ : state) {
        json changes = json::array();
        for (int line : lines) {
            const int end = character + (insert ? 0 : static_cast<int>(typed.size()));
            json range = {{"start", {{"line", line}, {"character", character}}}, {"end", {{"line", line}, {"character", end}}}};
            changes.push_back({{"range", range}, {"text", insert ? typed : ""}});
        }
        insert = !insert;
        auto count = notify_and_wait(editor, "textDocument/didChange",
                                            {{"textDocument", {{"uri", uri}, {"version", ++version}}}, {"contentChanges", changes}});
        benchmark::DoNotOptimize(count);
    }
}

void keystroke_to_diagnostics(benchmark::State& state) { type_at(state, {5000}, " "); }

// A keystroke with 200 cursors: one notification with 200 ranged changes.
void multi_cursor_keystroke_to_diagnostics(benchmark::State& state) {
    std::vector<int> lines;
    for (int cursor = 0; cursor < 200; ++cursor) lines.push_back(cursor * 50);
    type_at(state, lines, " ");
}

// The line of the first `return result;` at or after line 5,000.
int return_line_near_the_middle() {
    int line = 0;
    std::size_t at = 0;
    for (; line < 5000; ++line) at = source().find('\n', at) + 1;
    const std::size_t found = source().find("        return result;", at);
    return line + static_cast<int>(std::count(source().begin() + static_cast<std::ptrdiff_t>(at),
                                              source().begin() + static_cast<std::ptrdiff_t>(found), '\n'));
}

// Typing "x " before a `return` breaks the statement and deleting it repairs it: every other
// keystroke leaves a text with a syntax error, which is parsed afresh.
void keystroke_through_a_syntax_error_to_diagnostics(benchmark::State& state) {
    type_at(state, {return_line_near_the_middle()}, "x ", 8);
}

BENCHMARK(raw_tree_sitter_parse)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(keystroke_to_diagnostics)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(keystroke_through_a_syntax_error_to_diagnostics)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(multi_cursor_keystroke_to_diagnostics)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
