// Plays an editor against `vesk-lsp --stdio`: starts the server, opens a file of the sample
// workspace and prints what comes back, then shuts the server down.
//
// Usage: vesk-lsp-demo SERVER WORKSPACE
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "lsp/transport.hpp"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

class Session {
public:
    Session(const std::string& server, const fs::path& workspace) : workspace_(workspace) {
        int to_server[2], from_server[2];
        if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ == 0) {
            ::dup2(to_server[0], 0);
            ::dup2(from_server[1], 1);
            for (int fd : {to_server[0], to_server[1], from_server[0], from_server[1]}) ::close(fd);
            ::execl(server.c_str(), server.c_str(), "--stdio", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_server[0]);
        ::close(from_server[1]);
        input_ = to_server[1];
        output_ = from_server[0];
        reader_ = std::make_unique<vesk::lsp::FrameReader>(output_);
    }

    ~Session() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
    }

    std::string uri(const fs::path& relative) const {
        return "file://" + fs::canonical(workspace_ / relative).string();
    }

    void send(json message) {
        message["jsonrpc"] = "2.0";
        std::string body = message.dump();
        std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (::write(input_, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) {
            throw std::runtime_error("could not write to the server");
        }
    }

    json next() {
        auto body = reader_->next_body();
        if (!body || !*body) throw std::runtime_error("the server closed its output");
        return json::parse(**body);
    }

    json request(const std::string& method, json params) {
        int id = ++last_id_;
        send({{"id", id}, {"method", method}, {"params", std::move(params)}});
        for (;;) {
            json message = next();
            if (!message.contains("method") && message.value("id", -1) == id) return message;
            notifications_.push_back(std::move(message));
        }
    }

    void notify(const std::string& method, json params) { send({{"method", method}, {"params", std::move(params)}}); }

    json wait_for_diagnostics(const std::string& uri) {
        for (auto it = notifications_.begin(); it != notifications_.end(); ++it) {
            if ((*it)["method"] == "textDocument/publishDiagnostics" && (*it)["params"]["uri"] == uri) {
                json found = (*it)["params"];
                notifications_.erase(it);
                return found;
            }
        }
        for (;;) {
            json message = next();
            if (message.value("method", "") == "textDocument/publishDiagnostics" && message["params"]["uri"] == uri) {
                return message["params"];
            }
            notifications_.push_back(std::move(message));
        }
    }

    int finish() {
        ::close(input_);
        input_ = -1;
        int status = 0;
        ::waitpid(child_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path workspace_;
    pid_t child_ = -1;
    int input_ = -1, output_ = -1;
    std::unique_ptr<vesk::lsp::FrameReader> reader_;
    std::vector<json> notifications_;
    int last_id_ = 0;
};

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

const char* severity_word(int severity) {
    switch (severity) {
        case 1: return "error";
        case 2: return "warning";
        case 3: return "info";
        default: return "hint";
    }
}

void heading(const std::string& text) { std::cout << "\n== " << text << "\n"; }

// Zero-based position of the `nth` occurrence of `needle` in `text`, `offset` characters in.
json position_of(const std::string& text, const std::string& needle, int nth = 0, int offset = 1) {
    std::size_t at = text.find(needle);
    for (int i = 0; i < nth && at != std::string::npos; ++i) at = text.find(needle, at + 1);
    if (at == std::string::npos) throw std::runtime_error("the sample lacks `" + needle + "`");
    const std::size_t line_start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
    const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    return {{"line", line}, {"character", static_cast<int>(at - line_start) + offset}};
}

std::string where(const json& position) {
    return std::to_string(position["line"].get<int>() + 1) + ":" + std::to_string(position["character"].get<int>() + 1);
}

// A location as workspace-relative path:line:column followed by the text of that line.
std::string describe_location(const fs::path& workspace, const json& location) {
    const std::string uri = location["uri"];
    const fs::path path = uri.starts_with("file://") ? fs::path(uri.substr(7)) : fs::path(uri);
    std::string shown = fs::relative(path, workspace).string();
    std::ifstream file(path);
    std::string line;
    for (int i = 0; i <= location["range"]["start"]["line"].get<int>() && std::getline(file, line); ++i) {
    }
    return shown + ":" + where(location["range"]["start"]) + "  | " + line;
}

std::string one_line(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "\\n");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vesk-lsp-demo SERVER WORKSPACE\n";
        return 2;
    }
    try {
        fs::path workspace = fs::canonical(argv[2]);
        Session session(argv[1], workspace);
        const std::string root = "file://" + workspace.string();

        heading("initialize");
        json init = session.request("initialize", {{"processId", ::getpid()},
                                                   {"rootUri", root},
                                                   {"workspaceFolders", {{{"uri", root}, {"name", "examples"}}}},
                                                   {"capabilities", json::object()}});
        const json& result = init["result"];
        std::cout << "server: " << result["serverInfo"]["name"].get<std::string>() << " "
                  << result["serverInfo"]["version"].get<std::string>() << "\n";
        std::cout << "capabilities: " << result["capabilities"].size() << " providers, commands ";
        for (const auto& command : result["capabilities"]["executeCommandProvider"]["commands"]) {
            std::cout << command.get<std::string>() << " ";
        }
        std::cout << "\n";
        session.notify("initialized", json::object());

        const fs::path script = "scripts/report.vks";
        const std::string script_uri = session.uri(script);
        heading("open " + script.string());
        session.notify("textDocument/didOpen", {{"textDocument",
                                                 {{"uri", script_uri},
                                                  {"languageId", "vesk"},
                                                  {"version", 1},
                                                  {"text", read_file(workspace / script)}}}});
        json published = session.wait_for_diagnostics(script_uri);
        std::cout << "textDocument/publishDiagnostics (version " << published.value("version", 0) << ", "
                  << published["diagnostics"].size() << " diagnostics)\n";
        for (const auto& diagnostic : published["diagnostics"]) {
            std::cout << "  " << script.string() << ":" << diagnostic["range"]["start"]["line"].get<int>() + 1 << ":"
                      << diagnostic["range"]["start"]["character"].get<int>() + 1 << " "
                      << severity_word(diagnostic["severity"].get<int>()) << " [" << diagnostic["source"].get<std::string>()
                      << " " << diagnostic["code"].get<std::string>() << "] " << diagnostic["message"].get<std::string>()
                      << "\n";
        }

        const std::string text = read_file(workspace / script);
        const auto at = [&](const std::string& needle, int nth = 0, int offset = 1) {
            return json{{"textDocument", {{"uri", script_uri}}}, {"position", position_of(text, needle, nth, offset)}};
        };

        heading("hover");
        for (const auto& [needle, nth] : std::vector<std::pair<std::string, int>>{{"describe(midpoint", 0}, {"let origin", 0}, {"Point, midpoint", 0}}) {
            json params = at(needle, nth);
            json hover = session.request("textDocument/hover", params)["result"];
            std::cout << "  " << script.string() << ":" << where(params["position"]) << " ("
                      << needle.substr(0, needle.find_first_of(" (,")) << ") -> "
                      << (hover.is_null() ? "no hover" : "\"" + one_line(hover["contents"].get<std::string>()) + "\"") << "\n";
        }

        heading("go to definition");
        for (const std::string needle : {"Point.new(x: 0", "midpoint(origin", "describe(midpoint"}) {
            json params = at(needle);
            json location = session.request("textDocument/definition", params)["result"];
            std::cout << "  " << needle.substr(0, needle.find('(')) << " at " << script.string() << ":" << where(params["position"])
                      << " -> " << (location.is_null() ? "nowhere" : describe_location(workspace, location)) << "\n";
        }

        heading("references of `origin` (declaration included)");
        json references_params = at("origin :=");
        references_params["context"] = {{"includeDeclaration", true}};
        const json references = session.request("textDocument/references", references_params)["result"];
        for (const auto& location : references) {
            std::cout << "  " << describe_location(workspace, location) << "\n";
        }

        heading("completion at the start of line " + std::to_string(position_of(text, "say origin.")["line"].get<int>() + 1));
        json items = session.request("textDocument/completion", at("say origin.", 0, 0))["result"];
        std::cout << "  " << items.size() << " items; besides keywords and builtin statements:\n";
        for (const auto& item : items) {
            const int kind = item["kind"];
            if (kind == 14) continue;
            std::cout << "    " << item["label"].get<std::string>() << "  (" << item["detail"].get<std::string>()
                      << ", kind " << kind << ")\n";
        }

        heading("signature help inside `midpoint(origin, corner)`");
        {
            json params = at("corner))");
            json help = session.request("textDocument/signatureHelp", params)["result"];
            std::cout << "  " << script.string() << ":" << where(params["position"]) << " -> "
                      << (help.is_null() ? "no signature"
                                         : help["signatures"][0]["label"].get<std::string>() + ", active parameter " +
                                               std::to_string(help["activeParameter"].get<int>()))
                      << "\n";
        }

        heading("inlay hints of line " + std::to_string(position_of(text, "say describe(")["line"].get<int>() + 1));
        {
            const int line = position_of(text, "say describe(")["line"].get<int>();
            json hints = session.request("textDocument/inlayHint",
                                         {{"textDocument", {{"uri", script_uri}}},
                                          {"range", {{"start", {{"line", line}, {"character", 0}}},
                                                     {"end", {{"line", line + 1}, {"character", 0}}}}}})["result"];
            for (const auto& hint : hints) {
                std::cout << "  " << script.string() << ":" << where(hint["position"]) << " "
                          << hint["label"].get<std::string>() << "\n";
            }
        }

        heading("incoming calls of `midpoint`");
        {
            // An unsaved editor buffer that calls midpoint from a function.
            const std::string summary_uri = "file://" + (workspace / "scripts/summary.vks").string();
            session.notify("textDocument/didOpen",
                           {{"textDocument",
                             {{"uri", summary_uri},
                              {"languageId", "vesk"},
                              {"version", 1},
                              {"text", "function summary(a, b) {\n  return midpoint(a, b);\n}\n"}}}});
            const fs::path module = "modules/Shapes/Geometry.vkm";
            const std::string module_text = read_file(workspace / module);
            json prepare = session.request(
                "textDocument/prepareCallHierarchy",
                {{"textDocument", {{"uri", session.uri(module)}}}, {"position", position_of(module_text, "midpoint(a")}});
            for (const auto& item : prepare["result"]) {
                json incoming = session.request("callHierarchy/incomingCalls", {{"item", item}})["result"];
                for (const auto& call : incoming) {
                    std::cout << "  " << item["name"].get<std::string>() << " <- " << call["from"]["name"].get<std::string>()
                              << " (" << fs::relative(call["from"]["uri"].get<std::string>().substr(7), workspace).string()
                              << ":" << where(call["fromRanges"][0]["start"]) << ")\n";
                }
            }
        }

        heading("shutdown");
        json shutdown = session.request("shutdown", nullptr);
        std::cout << "shutdown -> " << shutdown["result"].dump() << "\n";
        session.notify("exit", nullptr);
        int status = session.finish();
        std::cout << "server exited with status " << status << "\n";
        return status == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "demo failed: " << error.what() << "\n";
        return 1;
    }
}
