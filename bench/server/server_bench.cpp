// The server as an editor meets it: the real `vesk-lsp --stdio` over pipes, started on a generated
// workspace of 2,000 module files (about 14 MB) and given a 10,000-line document to edit. Every
// figure is printed beside raw tree-sitter parsing of the same texts, measured in the same run and
// interleaved with it, so a busy machine slows both sides alike:
//
//   start-up       "initialize" sent until the first request after "initialized" is answered (the
//                  workspace is indexed in between), against reading and parsing every module
//                  file on one thread; also the CPU time of both, which a busy machine disturbs
//                  less (the server's counts all its threads);
//   memory         the server's peak resident memory (VmHWM) per byte of module source, after
//                  start-up, after the document's figures and after "workspace/symbol" (last, as
//                  its answer is by far the largest);
//   keystroke      one ranged "didChange" (a blank typed or deleted at the start of line 5,000)
//                  until its "publishDiagnostics" arrives, against one raw parse of the document;
//   typing         a 64-character statement typed into a method body of the document one
//                  character per ranged "didChange", each until the diagnostics of its version
//                  arrive, the next sent only then (most of the texts in between have syntax
//                  errors), against the same raw parse;
//   outline        "textDocument/documentSymbol" of the document;
//   completion     "textDocument/completion" at the start of a statement in the document;
//   symbols        "workspace/symbol" with an empty query (every symbol of the workspace); on a
//                  workspace larger than the usual one, the query "compute1", which few symbols
//                  match, since every symbol of 20,000 modules is an answer of over half a gigabyte;
//   check          `vesk-lsp check` of the workspace (text report to /dev/null), its wall time
//                  against the same raw parse of every module file on one thread, and its peak
//                  resident memory per byte of module source beside the server's after start-up.
//   refresh        "workspace/didChangeWatchedFiles" until the open documents it concerns are
//                  published again, against start-up: one module that an open document imports
//                  created or deleted; the same with 200 changed modules besides; and a keystroke
//                  in the 10,000-line document sent while all 2,000 modules are refreshed,
//                  against the keystroke's usual time.
//
// The modules are `generated_module` texts of two sizes in turn; the open document is
// `realistic_source(10000)`, an unsaved module beside them, so the indexed source is the modules'.
// Latencies run from just before the request is written to the answer's last byte read (taking
// the time after writing would miss whatever the server does while this thread waits to run
// again, and gave negative latencies on a busy machine). Each
// repetition starts a fresh server; the figures are medians (and 90th percentiles) over all
// samples of all repetitions.
//
// Usage: vesk_server_bench [--modules N] [--refresh-only] [REPETITIONS] [SERVER_BINARY].
// VESK_BENCH_REPETITIONS also sets the repetitions (default 3); --modules sets the workspace's
// module files (default 2,000; 20,000 is the workspace ten times larger); --refresh-only measures
// start-up, the keystroke and the refreshes, nothing else; arguments starting with "--benchmark"
// are ignored, as scripts/run-benchmarks.sh passes them to every benchmark.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/generated_workspace.hpp"
#include "common/raw_parse.hpp"
#include "common/server_process.hpp"
#include "common/sources.hpp"
#include "lsp/wire/message.hpp"
#include "support/file_text.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::bench::Clock;
using vesk::bench::Received;
using vesk::bench::ServerProcess;
using vesk::lsp::json;

constexpr int modules_per_package = 8;
constexpr int default_module_count = 2000;
constexpr std::size_t open_document_lines = 10000;
constexpr int edited_line = 5000;

// The workspace/symbol query measured: empty on the usual workspace (every symbol is answered); on
// a larger one a name that few symbols match, so that the figure is the search through every
// symbol rather than the writing of an answer of over half a gigabyte.
std::string symbol_query(int module_count) { return module_count > default_module_count ? "compute1" : ""; }

// Per repetition.
constexpr int keystrokes = 20;
// Typed one character at a time into a method body: incomplete until its last character.
constexpr std::string_view typed_statement = "let scaled := result * scale + compute_ratio(width, height) / 2;";
constexpr int outlines = 5;
constexpr int completions = 20;
constexpr int symbol_lists = 1;
constexpr int refreshes = 6;  // each kind of refresh
constexpr std::size_t many_changed = 200;

// Modules of two sizes in turn (about 6.5 and 8 KB), about 14 MB in all.
std::size_t module_bytes(int module) { return module % 2 == 0 ? 6 * 1024 : 7 * 1024; }

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The value at fraction `p` of the sorted samples (0.5: the median).
double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::ranges::sort(samples);
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

using vesk::bench::GeneratedWorkspace;

// The generated workspace: `module_count` modules (rounded up to whole packages).
vesk::bench::ModuleLayout workspace_layout(int module_count) {
    return {(module_count + modules_per_package - 1) / modules_per_package, modules_per_package,
            vesk::bench::module_name,
            [](int package, int module) { return vesk::bench::generated_module(package, module, module_bytes(module)); }};
}

// All samples of all repetitions.
struct Samples {
    std::vector<double> raw_workspace_ms, startup_ms, peak_after_startup_kib, peak_before_symbols_kib, peak_at_end_kib;
    std::vector<double> raw_workspace_cpu_ms, startup_cpu_ms;
    std::vector<double> raw_document_ms, keystroke_ms, outline_ms, symbols_ms, completion_ms;
    std::vector<double> typing_ms;
    std::size_t typed_with_errors = 0;  // typed characters whose text had syntax errors
    std::vector<double> check_ms, check_peak_kib;
    std::vector<double> refresh_one_ms, refresh_many_ms, refresh_all_ms, keystroke_in_refresh_ms;
    std::size_t outline_bytes = 0, outline_symbols = 0, symbols_bytes = 0, symbols_count = 0;
    std::size_t completion_bytes = 0, completion_items = 0, diagnostics = 0;
    std::size_t failures = 0;
};

double thread_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void raw_parse_workspace(const GeneratedWorkspace& workspace, vesk::bench::RawParser& parser, Samples& samples) {
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    for (const fs::path& file : workspace.files()) {
        const auto text = vesk::support::read_utf8_file(file);
        parser.parse(text ? *text : std::string());
    }
    samples.raw_workspace_cpu_ms.push_back(thread_cpu_ms() - cpu_start);
    samples.raw_workspace_ms.push_back(milliseconds(Clock::now() - start));
}

double raw_parse_ms(const std::string& text, vesk::bench::RawParser& parser) {
    const auto start = Clock::now();
    parser.parse(text);
    return milliseconds(Clock::now() - start);
}

// A request and its answer; the latency is taken from the answer's arrival.
struct Answer {
    Received received;
    double ms = 0;
};

Answer ask(ServerProcess& server, Samples& samples, const std::string& method, json params) {
    const auto sent = Clock::now();
    const int id = server.send_request(method, std::move(params));
    Answer answer{server.response(id), 0};
    answer.ms = milliseconds(answer.received.arrived - sent);
    if (answer.received.message.is_null() || answer.received.message.contains("error")) {
        if (samples.failures++ < 5) {
            std::fprintf(stderr, "%s failed: %s\n", method.c_str(), answer.received.message.dump().substr(0, 300).c_str());
        }
    }
    return answer;
}

// The number of entries of the answer's result list (or of its "items", for a completion list).
std::size_t result_size(const Answer& answer) {
    const json& message = answer.received.message;
    if (!message.is_object() || !message.contains("result")) return 0;
    const json& result = message["result"];
    if (result.is_object() && result.contains("items")) return result["items"].size();
    return result.is_array() ? result.size() : 0;
}

json position(int line, int character) { return {{"line", line}, {"character", character}}; }

// The start of a statement near the edited line: before the `return` of an `area` method.
json statement_start(const std::string& text) {
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line); ++number) {
        if (number >= edited_line + 10 && line == "        return result;") return position(number, 8);
    }
    throw std::runtime_error("the document has no statement to complete at");
}

bool has_syntax_error(const Received& published) {
    for (const json& diagnostic : published.message["params"]["diagnostics"]) {
        if (diagnostic.value("source", "") == "vesk-syntax") return true;
    }
    return false;
}

// Types `typed_statement` on a line of its own before a statement of a method body, one character
// per change, and takes the line out again afterwards (neither of those two changes is measured).
void run_typing(ServerProcess& server, const std::string& uri, const std::string& document, int& version,
                vesk::bench::RawParser& parser, Samples& samples) {
    const int line = statement_start(document)["line"].get<int>();
    const int indent = statement_start(document)["character"].get<int>();
    const auto change = [&](json range, std::string text) {
        server.send_notification("textDocument/didChange",
                                 {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                  {"contentChanges", json::array({{{"range", std::move(range)}, {"text", std::move(text)}}})}});
        Received published = server.published(uri, version);
        if (published.message.is_null()) throw std::runtime_error("the server ended while typing");
        return published;
    };
    change({{"start", position(line, 0)}, {"end", position(line, 0)}}, std::string(static_cast<std::size_t>(indent), ' ') + "\n");
    for (std::size_t i = 0; i < typed_statement.size(); ++i) {
        samples.raw_document_ms.push_back(raw_parse_ms(document, parser));
        const json at = position(line, indent + static_cast<int>(i));
        const auto sent = Clock::now();
        const Received published = change({{"start", at}, {"end", at}}, std::string(1, typed_statement[i]));
        samples.typing_ms.push_back(milliseconds(published.arrived - sent));
        if (has_syntax_error(published)) ++samples.typed_with_errors;
    }
    change({{"start", position(line, 0)}, {"end", position(line + 1, 0)}}, "");
}

// `vesk-lsp check` of the workspace root, run there with the empty program search path; its wall
// time and peak resident memory go to the samples.
void run_check(const std::string& binary, const GeneratedWorkspace& workspace, Samples& samples) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::chdir(workspace.root().c_str()) != 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("PATH", workspace.bin().c_str(), 1);
        ::execl(binary.c_str(), binary.c_str(), "check", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    samples.check_ms.push_back(milliseconds(Clock::now() - start));
    // 0 clean, 1 findings; anything else is a failed run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        ++samples.failures;
        std::fprintf(stderr, "vesk-lsp check failed (wait status %d)\n", status);
    }
    samples.check_peak_kib.push_back(static_cast<double>(usage.ru_maxrss));
}

// Refreshes after files changed on disk. A small open document imports a module that each refresh
// creates or deletes, so that its diagnostics are published again when the refresh ends.
void run_refreshes(ServerProcess& server, const GeneratedWorkspace& workspace, const std::string& document_uri, int& version,
                   Samples& samples) {
    const fs::path toggled = workspace.root() / "modules/bench/toggled.vkm";
    const std::string toggled_uri = workspace.root_uri() + "/modules/bench/toggled.vkm";
    const std::string watcher_uri = workspace.root_uri() + "/modules/bench/watcher.vkm";
    server.send_notification("textDocument/didOpen",
                             {{"textDocument", {{"uri", watcher_uri}, {"languageId", "vesk"}, {"version", 1},
                                                {"text", "from bench/toggled import tick;\ntick();\n"}}}});
    server.published(watcher_uri, 1);
    fs::create_directories(toggled.parent_path());
    const auto refresh = [&](std::size_t changed, bool keystroke) {
        json changes = json::array();
        for (std::size_t i = 0; i < std::min(changed, workspace.files().size()); ++i) {
            changes.push_back({{"uri", "file://" + workspace.files()[i].string()}, {"type", 2}});
        }
        const bool create = !fs::exists(toggled);
        if (create) {
            std::ofstream(toggled) << "function tick() { return 1; }\n";
        } else {
            fs::remove(toggled);
        }
        changes.push_back({{"uri", toggled_uri}, {"type", create ? 1 : 3}});
        const auto sent = Clock::now();
        server.send_notification("workspace/didChangeWatchedFiles", {{"changes", std::move(changes)}});
        if (keystroke) {
            // Well into the refresh, a blank typed or deleted in the big document.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const bool insert = version % 2 == 0;
            const json range = {{"start", position(edited_line, 0)}, {"end", position(edited_line, insert ? 0 : 1)}};
            const auto typed = Clock::now();
            server.send_notification("textDocument/didChange",
                                     {{"textDocument", {{"uri", document_uri}, {"version", ++version}}},
                                      {"contentChanges", json::array({{{"range", range}, {"text", insert ? " " : ""}}})}});
            const Received published = server.published(document_uri, version);
            if (published.message.is_null()) throw std::runtime_error("the server ended while refreshing");
            samples.keystroke_in_refresh_ms.push_back(milliseconds(published.arrived - typed));
        }
        const Received published = server.published_after(watcher_uri, sent);
        if (published.message.is_null()) throw std::runtime_error("the server ended while refreshing");
        return milliseconds(published.arrived - sent);
    };
    for (int i = 0; i < refreshes; ++i) samples.refresh_one_ms.push_back(refresh(0, false));
    for (int i = 0; i < refreshes; ++i) samples.refresh_many_ms.push_back(refresh(many_changed, false));
    // A larger workspace takes long enough for one.
    const int full_refreshes =
        workspace.files().size() > static_cast<std::size_t>(default_module_count) ? 1 : refreshes;
    for (int i = 0; i < full_refreshes; ++i) samples.refresh_all_ms.push_back(refresh(workspace.files().size(), true));
    if (fs::exists(toggled)) fs::remove(toggled);
}

// What a run measures.
struct Options {
    int repetitions = 3;
    int module_count = default_module_count;
    bool refresh_only = false;  // start-up, the keystroke and the refreshes
};

void run_repetition(const std::string& binary, const Options& options, const GeneratedWorkspace& workspace,
                    const std::string& document, vesk::bench::RawParser& parser, Samples& samples) {
    raw_parse_workspace(workspace, parser, samples);

    ServerProcess server(binary, workspace.root(), workspace.bin());
    const auto started = Clock::now();
    const int initialize = server.send_request(
        "initialize", {{"processId", ::getpid()}, {"rootUri", workspace.root_uri()}, {"capabilities", json::object()}});
    server.response(initialize);
    server.send_notification("initialized", json::object());
    // Indexing runs between "initialized" and the next message, so this answer follows it.
    const std::string uri = workspace.root_uri() + "/modules/acme/editing/open.vkm";
    const Received first = server.response(server.send_request("textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}}));
    if (first.message.is_null()) throw std::runtime_error("the server ended during start-up");
    samples.startup_ms.push_back(milliseconds(first.arrived - started));
    samples.startup_cpu_ms.push_back(server.cpu_ms());
    samples.peak_after_startup_kib.push_back(static_cast<double>(server.status_kib("VmHWM")));

    int version = 1;
    server.send_notification("textDocument/didOpen",
                             {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", version}, {"text", document}}}});
    const Received opened = server.published(uri, version);
    if (opened.message.is_null()) throw std::runtime_error("the server ended after opening the document");
    samples.diagnostics = opened.message["params"]["diagnostics"].size();

    for (int i = 0; i < keystrokes; ++i) {
        samples.raw_document_ms.push_back(raw_parse_ms(document, parser));
        const bool insert = i % 2 == 0;
        const json range = {{"start", position(edited_line, 0)}, {"end", position(edited_line, insert ? 0 : 1)}};
        const json change = {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                             {"contentChanges", json::array({{{"range", range}, {"text", insert ? " " : ""}}})}};
        const auto sent = Clock::now();
        server.send_notification("textDocument/didChange", change);
        const Received published = server.published(uri, version);
        if (published.message.is_null()) throw std::runtime_error("the server ended while editing");
        samples.keystroke_ms.push_back(milliseconds(published.arrived - sent));
    }

    if (!options.refresh_only) run_typing(server, uri, document, version, parser, samples);
    run_refreshes(server, workspace, uri, version, samples);
    if (options.refresh_only) {
        samples.peak_at_end_kib.push_back(static_cast<double>(server.status_kib("VmHWM")));
        server.response(server.send_request("shutdown", nullptr));
        server.send_notification("exit", nullptr);
        server.close_input();
        return;
    }

    for (int i = 0; i < outlines; ++i) {
        const Answer answer = ask(server, samples, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
        samples.outline_ms.push_back(answer.ms);
        samples.outline_bytes = answer.received.bytes;
        samples.outline_symbols = result_size(answer);
    }
    const json at = statement_start(document);
    for (int i = 0; i < completions; ++i) {
        const Answer answer = ask(server, samples, "textDocument/completion",
                                  {{"textDocument", {{"uri", uri}}}, {"position", at}});
        samples.completion_ms.push_back(answer.ms);
        samples.completion_bytes = answer.received.bytes;
        samples.completion_items = result_size(answer);
    }
    samples.peak_before_symbols_kib.push_back(static_cast<double>(server.status_kib("VmHWM")));
    for (int i = 0; i < symbol_lists; ++i) {
        const Answer answer = ask(server, samples, "workspace/symbol", {{"query", symbol_query(options.module_count)}});
        samples.symbols_ms.push_back(answer.ms);
        samples.symbols_bytes = answer.received.bytes;
        samples.symbols_count = result_size(answer);
    }
    samples.peak_at_end_kib.push_back(static_cast<double>(server.status_kib("VmHWM")));

    server.response(server.send_request("shutdown", nullptr));
    server.send_notification("exit", nullptr);
    server.close_input();

    run_check(binary, workspace, samples);
}

Options options_from(int argc, char** argv, std::string& binary) {
    Options options;
    if (const char* set = std::getenv("VESK_BENCH_REPETITIONS")) options.repetitions = std::atoi(set);
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--benchmark")) continue;
        if (argument == "--modules" && i + 1 < argc) {
            options.module_count = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        if (argument == "--refresh-only") {
            options.refresh_only = true;
            continue;
        }
        if (positional++ == 0) {
            options.repetitions = std::atoi(argument.c_str());
        } else {
            binary = argument;
        }
    }
    options.repetitions = std::max(1, options.repetitions);
    return options;
}

std::string megabytes(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Runs the repetitions and prints the figures; 1 when a request failed.
int run(const std::string& binary, const Options& options) {
    const int repetitions = options.repetitions;
    const GeneratedWorkspace workspace("vesk-server-bench", workspace_layout(options.module_count));
    const std::string document = vesk::bench::realistic_source(open_document_lines);
    vesk::bench::RawParser parser;
    Samples samples;
    std::printf("server %s\nworkspace: %zu module files, %s; open document: %zu lines, %s\n", binary.c_str(),
                workspace.files().size(), megabytes(workspace.source_bytes()).c_str(), open_document_lines,
                megabytes(document.size()).c_str());
    std::printf("%d repetitions, each a fresh server: %d keystrokes, %d outlines, %d completions, %d symbol lists\n",
                repetitions, keystrokes, outlines, completions, symbol_lists);
    std::fflush(stdout);
    for (int repetition = 1; repetition <= repetitions; ++repetition) {
        run_repetition(binary, options, workspace, document, parser, samples);
        std::printf("  repetition %d: raw parse of all files %.0f ms (CPU %.0f ms), start-up %.0f ms (CPU %.0f ms), "
                    "peak %.0f MiB\n",
                    repetition, samples.raw_workspace_ms.back(), samples.raw_workspace_cpu_ms.back(),
                    samples.startup_ms.back(), samples.startup_cpu_ms.back(), samples.peak_at_end_kib.back() / 1024);
        std::fflush(stdout);
    }

    const double raw_workspace = percentile(samples.raw_workspace_ms, 0.5);
    const double raw_document = percentile(samples.raw_document_ms, 0.5);
    const double startup = percentile(samples.startup_ms, 0.5);
    const auto per_source_byte = [&](const std::vector<double>& kib) {
        return percentile(kib, 0.5) * 1024 / static_cast<double>(workspace.source_bytes());
    };
    const double keystroke_p50 = percentile(samples.keystroke_ms, 0.5);
    const double keystroke_p90 = percentile(samples.keystroke_ms, 0.9);

    std::printf("\nyardsticks (medians): raw parse of all files %.0f ms (single thread, reading included), "
                "raw parse of the document %.2f ms\n",
                raw_workspace, raw_document);
    std::printf("diagnostics of the open document: %zu; failed requests: %zu\n\n", samples.diagnostics, samples.failures);
    std::printf("| Figure | Measured |\n|---|---|\n");
    const double startup_cpu = percentile(samples.startup_cpu_ms, 0.5);
    const double raw_workspace_cpu = percentile(samples.raw_workspace_cpu_ms, 0.5);
    std::printf("| start-up indexing, wall time / raw single-threaded parse of all files | %.2fx (%.0f / %.0f ms); "
                "CPU time %.2fx (%.0f / %.0f ms) |\n",
                startup / raw_workspace, startup, raw_workspace, startup_cpu / raw_workspace_cpu, startup_cpu,
                raw_workspace_cpu);
    if (!options.refresh_only) {
        std::printf("| peak resident memory per byte of indexed source | %.1f B after start-up, %.1f B after editing, "
                    "%.1f B after workspace/symbol |\n",
                    per_source_byte(samples.peak_after_startup_kib), per_source_byte(samples.peak_before_symbols_kib),
                    per_source_byte(samples.peak_at_end_kib));
        const double check = percentile(samples.check_ms, 0.5);
        std::printf("| `vesk-lsp check` of all files, wall time / raw single-threaded parse of all files | %.2fx (%.0f / "
                    "%.0f ms); peak resident memory %.1f B per byte of source (server after start-up: %.1f B) |\n",
                    check / raw_workspace, check, raw_workspace, per_source_byte(samples.check_peak_kib),
                    per_source_byte(samples.peak_after_startup_kib));
    }
    std::printf("| didChange -> publishDiagnostics / raw parse of the document | p50 %.2fx (%.2f ms), p90 %.2fx (%.2f ms) |\n",
                keystroke_p50 / raw_document, keystroke_p50, keystroke_p90 / raw_document, keystroke_p90);
    if (!options.refresh_only) {
        const double typing_p50 = percentile(samples.typing_ms, 0.5);
        const double typing_p90 = percentile(samples.typing_ms, 0.9);
        std::printf("| typing %zu characters into a method body, one per didChange (%zu of %zu texts with syntax errors) "
                    "-> publishDiagnostics / raw parse of the document | p50 %.2fx (%.2f ms), p90 %.2fx (%.2f ms) |\n",
                    typed_statement.size(), samples.typed_with_errors, samples.typing_ms.size(),
                    typing_p50 / raw_document, typing_p50, typing_p90 / raw_document, typing_p90);
    }
    const double refresh_one = percentile(samples.refresh_one_ms, 0.5);
    const double refresh_many = percentile(samples.refresh_many_ms, 0.5);
    const double refresh_all = percentile(samples.refresh_all_ms, 0.5);
    const double keystroke_in_refresh = percentile(samples.keystroke_in_refresh_ms, 0.5);
    std::printf("| didChangeWatchedFiles, one module -> open documents published / start-up | %.3fx (%.1f ms) |\n",
                refresh_one / startup, refresh_one);
    std::printf("| didChangeWatchedFiles, %zu modules -> open documents published / start-up | %.3fx (%.1f ms) |\n",
                many_changed + 1, refresh_many / startup, refresh_many);
    std::printf("| didChangeWatchedFiles, all %zu modules / start-up | %.2fx (%.0f ms) |\n", workspace.files().size() + 1,
                refresh_all / startup, refresh_all);
    std::printf("| didChange during that refresh -> publishDiagnostics / usual keystroke | p50 %.2fx (%.2f ms) |\n",
                keystroke_in_refresh / keystroke_p50, keystroke_in_refresh);
    if (options.refresh_only) return samples.failures == 0 ? 0 : 1;
    const double outline = percentile(samples.outline_ms, 0.5);
    std::printf("| documentSymbol of the document (%zu symbols, %s answer) | %.1f ms, %.2fx raw parse |\n",
                samples.outline_symbols, megabytes(samples.outline_bytes).c_str(), outline, outline / raw_document);
    const std::string query = symbol_query(options.module_count);
    std::printf("| workspace/symbol, %s (%zu symbols, %s answer) | %.1f ms |\n",
                query.empty() ? "empty query" : ("query \"" + query + "\"").c_str(), samples.symbols_count,
                megabytes(samples.symbols_bytes).c_str(), percentile(samples.symbols_ms, 0.5));
    std::printf("| completion at a statement start (%zu items, %zu KB) p50 | %.2f ms |\n", samples.completion_items,
                samples.completion_bytes / 1000, percentile(samples.completion_ms, 0.5));
    return samples.failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    std::string binary = VESK_LSP_BINARY;
    const Options options = options_from(argc, argv, binary);
    try {
        return run(binary, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vesk_server_bench: %s\n", error.what());
        return 1;
    }
}
