// The soak run: the real `vesk-lsp --stdio` over pipes, one large open document and many random
// ranged edits (ASCII, multi-byte and astral characters, CR LF, deletions across lines, broken
// syntax), each followed by one read-only request at a random position.
//
// Checks at the end: no request failed; once the client has been quiet, the diagnostics, symbols
// and semantic tokens of the edited document equal those of a fresh open of the text it holds; resident memory
// after warm-up grew by no more than a bound derived from the growth of the text.
//
// Usage: vesk_soak [EDITS (100000)] [SEED (1)] [LINES (5000)] [SERVER_BINARY]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "common/server_process.hpp"
#include "common/sources.hpp"
#include "lsp/wire/message.hpp"
#include "testing/temporary_directory.hpp"

namespace {

using vesk::bench::ServerProcess;
using vesk::lsp::json;
namespace fs = std::filesystem;

// ---- The client's copy of the text and LSP positions over it ----
// The text never holds a lone CR, so line breaks are LF or CR LF.
struct Position {
    std::size_t line = 0, character = 0;
};

Position position_of(const std::string& text, std::size_t offset) {
    Position position;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; i++) {
        if (text[i] == '\n') {
            position.line++;
            line_start = i + 1;
        }
    }
    for (std::size_t i = line_start; i < offset; i++) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;
        position.character += byte >= 0xF0 ? 2 : 1;
    }
    // A CR just before the offset belongs to a CR LF the offset never splits; it counts as text.
    return position;
}

// A byte offset on a character boundary and never between CR and LF.
std::size_t boundary_near(const std::string& text, std::size_t offset) {
    while (offset > 0 && offset < text.size() &&
           ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80 || (text[offset] == '\n' && text[offset - 1] == '\r'))) {
        offset--;
    }
    return offset;
}

const char* const insertions[] = {
    "x", " ", "let ü := 1;", "😀", "\"𝄞\"", "\r\n", "\n", "}", "{", "(", "function f() { return a + ; }\n",
    "# comment é\r\n", "class C {\n  let x with get;\n}\n", "\"\"\"", "/*", "*/", "from Shapes/Geometry import Point;\n",
    "->", "漢字", ";", "if (", "self.", "\t", "\"unterminated", "=pod\n", "=cut\n",
};

// A whole line of `text` (with its line break) around a random offset.
std::string random_line(const std::string& text, std::size_t offset) {
    const std::size_t newline = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t start = offset == 0 || newline == std::string::npos ? 0 : newline + 1;
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

json position_json(const Position& p) { return {{"line", p.line}, {"character", p.character}}; }

}  // namespace

int main(int argc, char** argv) {
    const long edits = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
    const std::size_t lines = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 5000;
    const std::string binary = argc > 4 ? argv[4] : VESK_LSP_BINARY;
    ::signal(SIGPIPE, SIG_IGN);

    // The workspace, and an empty directory as the server's PATH; removed at the end.
    const vesk::test::TemporaryDirectory workspace("vesk-soak");
    const vesk::test::TemporaryDirectory empty_path("vesk-soak-path");
    const fs::path& root = workspace.path();
    const std::string uri = "file://" + (root / "Big.vkm").string();

    std::mt19937 random(seed);
    std::string text = vesk::bench::realistic_source(lines);
    const std::string initial_text = text;
    const std::size_t initial_size = text.size();

    ServerProcess server(binary, root, empty_path.path());
    long failures = 0, requests = 0;
    auto request = [&](const std::string& method, json params) {
        json response = server.response(server.send_request(method, std::move(params))).message;
        requests++;
        if (response.is_null() || response.contains("error")) {
            if (failures++ < 10) std::fprintf(stderr, "%s failed: %s\n", method.c_str(), response.dump().c_str());
        }
        return response.is_null() ? json(nullptr) : response.value("result", json(nullptr));
    };
    auto notify = [&](const std::string& method, json params) { server.send_notification(method, std::move(params)); };

    const auto started = std::chrono::steady_clock::now();
    request("initialize", {{"processId", nullptr}, {"rootUri", "file://" + root.string()}, {"capabilities", json::object()}});
    notify("initialized", json::object());
    notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});

    const char* const queries[] = {"textDocument/hover",          "textDocument/definition",
                                   "textDocument/references",     "textDocument/completion",
                                   "textDocument/signatureHelp",  "textDocument/documentHighlight",
                                   "textDocument/selectionRange", "textDocument/foldingRange",
                                   "textDocument/documentSymbol", "textDocument/semanticTokens/full",
                                   "textDocument/inlayHint",      "textDocument/prepareRename",
                                   "textDocument/documentLink",   "textDocument/prepareCallHierarchy",
                                   "textDocument/prepareTypeHierarchy", "textDocument/diagnostic",
                                   "workspace/symbol"};
    const long warm_up = std::max(1L, edits / 20);
    long warm_rss = -1;
    std::size_t warm_size = 0;
    for (long i = 1; i <= edits; i++) {
        // One ranged edit: a deletion (sometimes across lines), an insertion or a replacement.
        std::size_t start = boundary_near(text, random() % (text.size() + 1));
        // Long deletions are rare and happen only while the text is at least its starting size;
        // insertions sometimes repeat or copy a line of the starting text. So the text keeps
        // about its size however many edits there are.
        const bool may_shrink = text.size() >= initial_size;
        std::size_t span = may_shrink && random() % 32 == 0 ? random() % 400 : random() % 8;
        std::size_t end = boundary_near(text, std::min(text.size(), start + span));
        if (end < start) end = start;
        std::string inserted;
        if (random() % 3 != 0) {
            if (random() % 4 == 0) {
                inserted = random_line(initial_text, random() % initial_text.size());
            } else {
                const std::string snippet = insertions[random() % std::size(insertions)];
                for (unsigned copies = 1 + random() % 2; copies > 0; copies--) inserted += snippet;
            }
        }
        json range = {{"start", position_json(position_of(text, start))}, {"end", position_json(position_of(text, end))}};
        text.replace(start, end - start, inserted);
        notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", i + 1}}},
                                          {"contentChanges", json::array({{{"range", range}, {"text", inserted}}})}});

        // One read-only request at a random position.
        std::string method = queries[random() % std::size(queries)];
        Position at = position_of(text, boundary_near(text, random() % (text.size() + 1)));
        json params = {{"textDocument", {{"uri", uri}}}, {"position", position_json(at)}};
        if (method == "textDocument/references") params["context"] = {{"includeDeclaration", true}};
        if (method == "textDocument/selectionRange") params = {{"textDocument", {{"uri", uri}}}, {"positions", {position_json(at)}}};
        if (method == "textDocument/inlayHint") params["range"] = {{"start", position_json({at.line > 50 ? at.line - 50 : 0, 0})}, {"end", position_json(at)}};
        if (method == "workspace/symbol") params = {{"query", "a"}};
        request(method, std::move(params));

        if (i == warm_up) {
            warm_rss = server.resident_kib();
            warm_size = text.size();
        }
        if (i % 1000 == 0) {
            std::fprintf(stderr, "%ld edits, %.0f s, RSS %ld KiB\n", i,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                         server.resident_kib());
        }
    }
    // The diagnostics after the last edit. A keystroke that leaves errors is published at once
    // from a provisional tree and settled once the server has been quiet for a while, so the
    // client goes quiet first (well past the settling delay); then a request answered means all
    // before it, the settling's publish included, were handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    request("textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}});
    const long end_rss = server.resident_kib();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    json edited_diagnostics = server.last_published(uri);
    json edited_symbols = request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
    json edited_tokens = request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}});

    // A fresh open of the client's text under the same name.
    notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", 1}, {"text", text}}}});
    request("textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}});
    json fresh_diagnostics = server.last_published(uri);
    json fresh_symbols = request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}});
    json fresh_tokens = request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}});

    request("shutdown", nullptr);
    notify("exit", nullptr);
    server.close_input();

    const bool same_diagnostics = edited_diagnostics == fresh_diagnostics;
    const bool same_symbols = edited_symbols == fresh_symbols;
    const bool same_tokens = edited_tokens == fresh_tokens;
    const long text_growth_kib = (static_cast<long>(text.size()) - static_cast<long>(warm_size)) / 1024;
    const long rss_growth_kib = end_rss - warm_rss;
    // The server holds the text, its tree and the indexes built on it: allow 64 times the text's
    // growth and 16 MiB of allocator slack.
    const long rss_allowed_kib = std::max(0L, text_growth_kib) * 64 + 16 * 1024;
    std::printf("edits %ld, requests %ld, failed %ld, %.1f s (%.0f edits/s)\n", edits, requests, failures, seconds,
                edits / seconds);
    std::printf("text %zu -> %zu bytes (at warm-up %zu), %zu lines at the start\n", initial_size, text.size(), warm_size,
                lines);
    std::printf("RSS at warm-up (edit %ld) %ld KiB, at the end %ld KiB, growth %ld KiB (allowed %ld KiB)\n", warm_up,
                warm_rss, end_rss, rss_growth_kib, rss_allowed_kib);
    std::printf("diagnostics %s (%zu), symbols %s, semantic tokens %s as a fresh open\n",
                same_diagnostics ? "equal" : "DIFFER", edited_diagnostics.size(), same_symbols ? "equal" : "DIFFER",
                same_tokens ? "equal" : "DIFFER");
    const bool ok = failures == 0 && same_diagnostics && same_symbols && same_tokens && rss_growth_kib <= rss_allowed_kib;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
