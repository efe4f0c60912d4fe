// The soak run: the real `vesk-lsp --stdio` over pipes, one large open document and many random
// ranged edits (ASCII, multi-byte and astral characters, CR LF, deletions across lines, broken
// syntax), each followed by one read-only request at a random position.
//
// Checks at the end: no request failed; the diagnostics, symbols and semantic tokens of the
// edited document equal those of a fresh open of the text the client holds; resident memory
// after warm-up grew by no more than a bound derived from the growth of the text.
//
// Usage: vesk_soak [EDITS (100000)] [SEED (1)] [LINES (5000)] [SERVER_BINARY]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lsp/message.hpp"
#include "lsp/transport.hpp"
#include "realistic_source.hpp"

namespace {

using vesk::lsp::json;
namespace fs = std::filesystem;

// ---- The server process and its two pipes ----
class ServerProcess {
public:
    ServerProcess(const std::string& binary, const fs::path& directory, const fs::path& empty_path) {
        int to_server[2], from_server[2];
        if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_server[0], 0);
            ::dup2(from_server[1], 1);
            ::close(to_server[1]);
            ::close(from_server[0]);
            if (::chdir(directory.c_str()) != 0) ::_exit(127);
            ::setenv("PATH", empty_path.c_str(), 1);
            ::setenv("HOME", directory.c_str(), 1);
            ::unsetenv("VESKLIB");
            ::unsetenv("VESK_STDLIB");
            ::execl(binary.c_str(), binary.c_str(), "--stdio", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_server[0]);
        ::close(from_server[1]);
        input_ = to_server[1];
        output_ = from_server[0];
        reader_ = std::thread([this] { read_loop(); });
    }
    ~ServerProcess() {
        if (input_ >= 0) ::close(input_);
        if (reader_.joinable()) reader_.join();
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
    }

    void send(const json& message) {
        std::string body = message.dump();
        std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        for (std::size_t written = 0; written < frame.size();) {
            ssize_t n = ::write(input_, frame.data() + written, frame.size() - written);
            if (n <= 0) {
                std::fprintf(stderr, "the server stopped reading\n");
                std::exit(1);
            }
            written += static_cast<std::size_t>(n);
        }
    }

    // Waits for the response with this id; every diagnostics notification seen meanwhile is kept.
    json response(int id) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (auto it = responses_.find(id); it != responses_.end()) {
                json found = std::move(it->second);
                responses_.erase(it);
                return found;
            }
            if (ended_) return nullptr;
            arrived_.wait(lock);
        }
    }

    json last_published(const std::string& uri) {
        std::lock_guard lock(mutex_);
        auto it = published_.find(uri);
        return it == published_.end() ? json(nullptr) : it->second;
    }

    long resident_kib() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
        }
        return -1;
    }

    void close_input() {
        ::close(input_);
        input_ = -1;
    }

private:
    void read_loop() {
        vesk::lsp::FrameReader frames(output_);
        for (;;) {
            auto body = frames.next_body();
            if (!body || !*body) break;
            json message = json::parse(**body, nullptr, false);
            std::lock_guard lock(mutex_);
            if (message.contains("id") && !message.contains("method") && message["id"].is_number_integer()) {
                const int id = message["id"].get<int>();
                responses_[id] = std::move(message);
                arrived_.notify_all();
            } else if (message.value("method", "") == "textDocument/publishDiagnostics") {
                published_[message["params"]["uri"].get<std::string>()] = message["params"]["diagnostics"];
            }
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        arrived_.notify_all();
    }

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<int, json> responses_;
    std::map<std::string, json> published_;
    bool ended_ = false;
};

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
    "x", " ", "my $ü = 1;", "😀", "\"𝄞\"", "\r\n", "\n", "}", "{", "(", "sub f { return $a + ; }\n",
    "# comment é\r\n", "class C {\n  has $x;\n}\n", "'''", "/*", "*/", "use Shapes::Geometry;\n", "->", "漢字",
    ";", "if (", "$self->", "\t", "\"unterminated",
};

json position_json(const Position& p) { return {{"line", p.line}, {"character", p.character}}; }

}  // namespace

int main(int argc, char** argv) {
    const long edits = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
    const std::size_t lines = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 5000;
    const std::string binary = argc > 4 ? argv[4] : VESK_LSP_BINARY;
    ::signal(SIGPIPE, SIG_IGN);

    char workspace_pattern[] = "/tmp/vesk-soak-XXXXXX";
    char path_pattern[] = "/tmp/vesk-soak-path-XXXXXX";
    if (::mkdtemp(workspace_pattern) == nullptr || ::mkdtemp(path_pattern) == nullptr) return 1;
    const fs::path root = fs::canonical(workspace_pattern);
    const std::string uri = "file://" + (root / "Big.vkm").string();

    std::mt19937 random(seed);
    std::string text = vesk::bench::realistic_source(lines);
    const std::size_t initial_size = text.size();

    ServerProcess server(binary, root, path_pattern);
    int next_id = 1;
    long failures = 0, requests = 0;
    auto request = [&](const std::string& method, json params) {
        int id = next_id++;
        server.send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
        json response = server.response(id);
        requests++;
        if (response.is_null() || response.contains("error")) {
            if (failures++ < 10) std::fprintf(stderr, "%s failed: %s\n", method.c_str(), response.dump().c_str());
        }
        return response.is_null() ? json(nullptr) : response.value("result", json(nullptr));
    };
    auto notify = [&](const std::string& method, json params) {
        server.send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    };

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
        // Long deletions are rare and insertions sometimes repeat, so the text keeps its size.
        std::size_t span = random() % 32 == 0 ? random() % 400 : random() % 8;
        std::size_t end = boundary_near(text, std::min(text.size(), start + span));
        if (end < start) end = start;
        std::string inserted;
        if (random() % 3 != 0) {
            const std::string snippet = insertions[random() % std::size(insertions)];
            for (unsigned copies = 1 + random() % 2; copies > 0; copies--) inserted += snippet;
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
    // The diagnostics after the last edit: a request answered means all before it were handled.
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
    fs::remove_all(root);
    fs::remove_all(path_pattern);
    return ok ? 0 : 1;
}
