// Plays an editor against `vesk-lsp --stdio`: starts the server, opens a file of the sample
// workspace and prints what comes back (diagnostics, navigation, completion, lenses, quick fixes,
// formatting and commands), then shuts the server down. A second session, with the stand-in
// renderer of examples/tools on PATH, shows rendered documentation and document links.
//
// Usage: vesk-lsp-demo SERVER WORKSPACE
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "lsp/wire/transport.hpp"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Runs one server as a child process over two pipes. send frames JSON-RPC onto the child's stdin,
// and next reads one framed body from its stdout. request assigns the next id and keeps reading
// until the matching response arrives. Everything else read meanwhile, including messages carrying
// "method" and responses with other ids, is queued in notifications_ for take_notifications and
// wait_for_diagnostics. finish is meant to follow the shutdown request and the exit notification.
class Session {
public:
    // Throws if either pipe cannot be made. The child wires the read end of to_server to its stdin
    // and the write end of from_server to its stdout, then execs the server with --stdio. If exec
    // fails it exits with 127, so the parent sees end of file in next() and 127 from finish.
    Session(const std::string& server, const fs::path& workspace) : workspace_(workspace) {
        int to_server[2], from_server[2];
        if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ == 0) {
            ::dup2(to_server[0], 0);
            ::dup2(from_server[1], 1);
            // Every original descriptor is closed after dup2. Otherwise the child would hold its
            // own write end of to_server, and its stdin would never reach end of file when finish
            // closes input_.
            for (int fd : {to_server[0], to_server[1], from_server[0], from_server[1]}) ::close(fd);
            ::execl(server.c_str(), server.c_str(), "--stdio", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_server[0]);
        ::close(from_server[1]);
        // The parent closed the child's ends just above, so once the server exits, reads on
        // output_ see end of file instead of blocking.
        input_ = to_server[1];
        output_ = from_server[0];
        reader_ = std::make_unique<vesk::lsp::FrameReader>(output_);
    }

    // Closes whichever descriptors are still open. finish sets input_ to -1 so it is not closed
    // twice. The child is reaped only by finish.
    ~Session() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
    }

    // std::filesystem::canonical throws for a path that does not exist, so this serves only files
    // on disk. Unsaved buffers such as untidy.vks and summary.vks get their URIs built by hand
    // instead.
    std::string uri(const fs::path& relative) const {
        return "file://" + fs::canonical(workspace_ / relative).string();
    }

    // The header counts the bytes of the dumped body. For example, a 40-byte body goes out as
    // "Content-Length: 40\r\n\r\n" followed by those 40 bytes. A short write is treated as a
    // failure, the same as an error.
    void send(json message) {
        message["jsonrpc"] = "2.0";
        std::string body = message.dump();
        std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (::write(input_, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) {
            throw std::runtime_error("could not write to the server");
        }
    }

    // An empty result at either level of next_body counts as the server having closed its output.
    // json::parse throws on a malformed body, and main catches it.
    json next() {
        auto body = reader_->next_body();
        if (!body || !*body) throw std::runtime_error("the server closed its output");
        return json::parse(**body);
    }

    // Ids count up from 1. A reply is recognised by having no "method" and this id. value("id",
    // -1) yields -1 when the id is absent, so such messages are queued, never returned.
    json request(const std::string& method, json params) {
        int id = ++last_id_;
        send({{"id", id}, {"method", method}, {"params", std::move(params)}});
        for (;;) {
            json message = next();
            if (!message.contains("method") && message.value("id", -1) == id) return message;
            notifications_.push_back(std::move(message));
        }
    }

    // Carries no id, so nothing is read back.
    void notify(const std::string& method, json params) { send({{"method", method}, {"params", std::move(params)}}); }

    // Takes the params of every notification of this method received so far.
    std::vector<json> take_notifications(const std::string& method) {
        // Splits the queue in one pass and keeps arrival order in both halves. Queued responses
        // have no method, read as "", and so stay queued.
        std::vector<json> taken, rest;
        for (auto& message : notifications_) {
            if (message.value("method", "") == method) {
                taken.push_back(std::move(message["params"]));
            } else {
                rest.push_back(std::move(message));
            }
        }
        notifications_ = std::move(rest);
        return taken;
    }

    // Looks in the queue first, oldest message first, and removes the first publish for this URI.
    // Only if none is queued does it read new messages, queuing the ones that do not match. If the
    // server closes its output first, next() throws rather than this blocking.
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

    // Closing input_ gives the server end of file on its stdin before waiting on the child.
    // Returns the exit code, or -1 if the child ended by a signal.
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
    // input_ is the write end to the server and output_ the read end from it. -1 marks a
    // descriptor that is closed.
    int input_ = -1, output_ = -1;
    std::unique_ptr<vesk::lsp::FrameReader> reader_;
    // Messages read while waiting for something else, in arrival order.
    std::vector<json> notifications_;
    // Id of the most recent request; 0 before any.
    int last_id_ = 0;
};

// Binary mode keeps line endings byte for byte, so positions computed on this text match the bytes
// sent in didOpen.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Follows the protocol's DiagnosticSeverity numbering, 1 to 4. Any value besides 1, 2 and 3,
// including 4, prints as hint.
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
    // Each further search starts one byte past the last hit, so overlapping matches count. For
    // example, "aa" in "aaa" with nth 1 lands at byte 1. A needle missing from the text throws.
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
    // The empty loop reads lines up to and including the start line, leaving that line's text in
    // line. If the file is shorter, line keeps the last line read.
    for (int i = 0; i <= location["range"]["start"]["line"].get<int>() && std::getline(file, line); ++i) {
    }
    return shown + ":" + where(location["range"]["start"]) + "  | " + line;
}

std::string one_line(std::string text) {
    // Each newline becomes the two characters backslash and n. The search resumes at the replaced
    // spot, which now holds a backslash, so it always moves forward. For example, "a\nb" prints as
    // a\nb on one line.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "\\n");
    return text;
}

std::string relative_to(const fs::path& workspace, const std::string& uri) {
    if (!uri.starts_with("file://")) return uri;
    // lexically_relative never touches the disk, so it works for files a code action would create.
    // Non-file URIs are returned unchanged.
    return fs::path(uri.substr(7)).lexically_relative(workspace).string();
}

// Prints a range as start-end in one-based form, e.g. "3:1-3:7".
std::string range_text(const json& range) { return where(range["start"]) + "-" + where(range["end"]); }

// What a workspace edit would do, one line per change.
std::vector<std::string> describe_edit(const fs::path& workspace, const json& edit) {
    std::vector<std::string> lines;
    // Both edit forms are read: documentChanges, whose create operations and text edits are
    // printed with their new text, then the changes map, printed with byte counts only. An edit
    // with neither field yields no lines.
    const json document_changes = edit.value("documentChanges", json::array());
    for (const auto& change : document_changes) {
        if (change.value("kind", "") == "create") {
            lines.push_back("create " + relative_to(workspace, change["uri"]));
            continue;
        }
        for (const auto& text_edit : change["edits"]) {
            lines.push_back("edit " + relative_to(workspace, change["textDocument"]["uri"]) + " " +
                            range_text(text_edit["range"]) + " -> \"" + one_line(text_edit["newText"]) + "\"");
        }
    }
    const json changes = edit.value("changes", json::object());
    for (const auto& [uri, edits] : changes.items()) {
        for (const auto& text_edit : edits) {
            lines.push_back("replace " + relative_to(workspace, uri) + " " + range_text(text_edit["range"]) + " (" +
                            std::to_string(text_edit["newText"].get<std::string>().size()) + " bytes)");
        }
    }
    return lines;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

// A hover's text: the analysis' bare string, or the value of rendered markdown.
std::string hover_text(const json& hover) {
    const json& contents = hover["contents"];
    // Bare string contents are returned as they are. Any other contents are read as an object with
    // a "value" field.
    return contents.is_string() ? contents.get<std::string>() : contents["value"].get<std::string>();
}

// Rendered documentation, the documentation index and document links, in a second session whose
// server finds the stand-in renderer of examples/tools first on PATH.
int show_documentation(const std::string& server, const fs::path& workspace) {
    // The server inherits the environment at fork, so PATH must be changed before the Session
    // below is made. The tools directory goes first, and an unset PATH leaves only that directory.
    const char* path = std::getenv("PATH");
    const std::string tools = (workspace / "tools").string() + (path != nullptr ? ":" + std::string(path) : "");
    ::setenv("PATH", tools.c_str(), 1);
    Session session(server, workspace);
    const std::string root = "file://" + workspace.string();
    session.request("initialize", {{"processId", ::getpid()}, {"rootUri", root}, {"capabilities", json::object()}});
    session.notify("initialized", json::object());

    const fs::path script = "scripts/report.vks";
    const std::string script_uri = session.uri(script);
    const std::string text = read_file(workspace / script);
    heading("hover with rendered documentation (stand-in renderer examples/tools/pod_parse)");
    // Offset 2 puts each position two characters into its needle. "Shapes/Geometry" contains no
    // '(', so the substr on the next statement prints it whole.
    for (const std::string needle : {"Shapes/Geometry", "midpoint(origin"}) {
        json params = {{"textDocument", {{"uri", script_uri}}}, {"position", position_of(text, needle, 0, 2)}};
        json hover = session.request("textDocument/hover", params)["result"];
        std::cout << "  " << script.string() << ":" << where(params["position"]) << " ("
                  << needle.substr(0, needle.find('(')) << ") ->";
        if (hover.is_null()) {
            std::cout << " no hover\n";
            continue;
        }
        std::cout << (hover["contents"].is_string() ? " plain text:" : " markdown:") << "\n";
        std::istringstream lines(hover_text(hover));
        for (std::string line; std::getline(lines, line);) std::cout << "    | " << line << "\n";
    }

    heading("vesk.indexDocs with progress");
    // The request returns only once its response is read. Progress and log notifications sent
    // before that response are already queued, which is why they are taken afterwards.
    json index = session.request("workspace/executeCommand", {{"command", "vesk.indexDocs"}, {"workDoneToken", "demo-index"}});
    const auto progress = session.take_notifications("$/progress");
    for (const auto& value : progress) {
        // The message is optional in progress values, so an absent one prints as empty.
        std::cout << "  $/progress " << value["value"]["kind"].get<std::string>() << ": "
                  << value["value"].value("message", std::string()) << "\n";
    }
    for (const auto& log : session.take_notifications("window/logMessage")) {
        std::cout << "  window/logMessage: " << log["message"].get<std::string>() << "\n";
    }
    std::cout << "  result: " << index["result"].dump() << "\n";

    heading("document links");
    for (const fs::path& file : {fs::path("scripts/report.vks"), fs::path("modules/Shapes/Geometry.vkm"),
                                fs::path("vesk-distribution.json")}) {
        json links = session.request("textDocument/documentLink", {{"textDocument", {{"uri", session.uri(file)}}}})["result"];
        std::cout << "  " << file.string() << ": " << links.size() << " links\n";
        for (const auto& link : links) {
            std::string target = link["target"];
            if (target.starts_with(root)) target = target.substr(root.size() + 1);
            std::cout << "    " << where(link["range"]["start"]) << "-" << where(link["range"]["end"]) << " -> " << target
                      << "  (" << link["tooltip"].get<std::string>() << ")\n";
        }
    }

    // Shutdown is a request, so its reply is awaited. exit is a notification, and finish then
    // waits for the process. Only exit status 0 makes this return 0.
    session.request("shutdown", nullptr);
    session.notify("exit", nullptr);
    return session.finish() == 0 ? 0 : 1;
}

}  // namespace

// Returns 2 for wrong arguments. Returns 1 for any exception or a nonzero server exit. Otherwise
// returns the result of the second session.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vesk-lsp-demo SERVER WORKSPACE\n";
        return 2;
    }
    try {
        // Canonicalising once makes root and the paths shown by fs::relative agree with the
        // canonical paths that uri() produces. A missing workspace throws into the catch below.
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
        // size() counts the top-level keys of the capabilities object.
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
        // Read before any query, so the diagnostics for the opened file do not sit in the queue.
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
        // Builds position params for the script, defaulting to the first occurrence, one character
        // in.
        const auto at = [&](const std::string& needle, int nth = 0, int offset = 1) {
            return json{{"textDocument", {{"uri", script_uri}}}, {"position", position_of(text, needle, nth, offset)}};
        };

        heading("hover");
        for (const auto& [needle, nth] : std::vector<std::pair<std::string, int>>{{"describe(midpoint", 0}, {"let origin", 0}, {"Point, midpoint", 0}}) {
            json params = at(needle, nth);
            json hover = session.request("textDocument/hover", params)["result"];
            // find_first_of cuts each needle at its first space, parenthesis or comma, so "let
            // origin" is shown as "let".
            std::cout << "  " << script.string() << ":" << where(params["position"]) << " ("
                      << needle.substr(0, needle.find_first_of(" (,")) << ") -> "
                      << (hover.is_null() ? std::string("no hover") : quoted(one_line(hover_text(hover)))) << "\n";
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
        // Offset 0 puts the cursor on the first character of the needle rather than inside it.
        json items = session.request("textDocument/completion", at("say origin.", 0, 0))["result"];
        std::cout << "  " << items.size() << " items; besides keywords and builtin statements:\n";
        for (const auto& item : items) {
            const int kind = item["kind"];
            // Kind 14 is the protocol's Keyword completion kind. Those items are counted above but
            // not listed.
            if (kind == 14) continue;
            std::cout << "    " << item["label"].get<std::string>() << "  (" << item["detail"].get<std::string>()
                      << ", kind " << kind << ")\n";
        }

        heading("code lenses");
        for (const std::string relative : {"tests/geometry.vks", "vesk-distribution.json"}) {
            const std::string uri = session.uri(relative);
            json lenses = session.request("textDocument/codeLens", {{"textDocument", {{"uri", uri}}}})["result"];
            std::cout << "  " << relative << ":";
            for (const auto& lens : lenses) {
                std::cout << " [" << lens["command"]["title"].get<std::string>() << " -> "
                          << lens["command"]["command"].get<std::string>() << "]";
            }
            std::cout << "\n";
        }

        // Offset 0 puts the position on the first character of "from".
        const json missing_import = position_of(text, "from Shapes/Missing", 0, 0);
        heading("code actions at " + script.string() + ":" + where(missing_import) + " (the unresolved import)");
        json actions = session.request("textDocument/codeAction",
                                       {{"textDocument", {{"uri", script_uri}}},
                                        {"range", {{"start", missing_import}, {"end", missing_import}}},
                                        {"context", {{"diagnostics", json::array()}}}})["result"];
        for (const auto& action : actions) {
            std::cout << "  [" << action["kind"].get<std::string>() << "] " << action["title"].get<std::string>() << "\n";
            for (const auto& line : describe_edit(workspace, action.value("edit", json::object()))) {
                std::cout << "      " << line << "\n";
            }
        }

        // An unsaved buffer, formatted by the stand-in formatter in examples/toolchain.
        const std::string untidy_uri = "file://" + (workspace / "scripts/untidy.vks").string();
        // Trailing spaces, two blank lines, a tab indent and a trailing tab give the formatter
        // something to change.
        const std::string untidy = "let total := 0;   \n\n\n\tsay total;\t\n";
        heading("formatting an unsaved buffer scripts/untidy.vks");
        session.notify("textDocument/didOpen",
                       {{"textDocument", {{"uri", untidy_uri}, {"languageId", "vesk"}, {"version", 1}, {"text", untidy}}}});
        // Takes the buffer's published diagnostics off the queue. Their content is not used.
        session.wait_for_diagnostics(untidy_uri);
        json formatted = session.request("textDocument/formatting",
                                         {{"textDocument", {{"uri", untidy_uri}}},
                                          {"options", {{"tabSize", 2}, {"insertSpaces", true}}}});
        // A formatting failure comes back as an error response, and its code and message are
        // printed instead of edits.
        if (formatted.contains("error")) {
            std::cout << "  error " << formatted["error"]["code"] << ": " << formatted["error"]["message"].get<std::string>() << "\n";
        } else {
            std::cout << "  before: \"" << one_line(untidy) << "\"\n";
            for (const auto& edit : formatted["result"]) {
                std::cout << "  edit " << range_text(edit["range"]) << " -> \""
                          << one_line(edit["newText"].get<std::string>()) << "\"\n";
            }
        }

        heading("workspace/executeCommand");
        json repl = session.request("workspace/executeCommand", {{"command", "vesk.replInstructions"}})["result"];
        std::cout << "  vesk.replInstructions -> " << repl["message"].get<std::string>() << " " << repl["command"].dump() << "\n";
        json test_run = session.request("workspace/executeCommand",
                                        {{"command", "vesk.testFile"}, {"arguments", {session.uri("tests/geometry.vks")}}});
        // A failed run prints its error code and message. Otherwise the result's status string is
        // printed.
        std::cout << "  vesk.testFile tests/geometry.vks -> "
                  << (test_run.contains("error") ? "error " + test_run["error"]["code"].dump() + ": " +
                                                       test_run["error"]["message"].get<std::string>()
                                                 : "status " + test_run["result"]["status"].get<std::string>())
                  << "\n";

        heading("vesk.packageReport");
        {
            json report = session.request("workspace/executeCommand", {{"command", "vesk.packageReport"}})["result"];
            // A null root prints as "(none)". Otherwise the root is shown relative to the
            // workspace.
            std::cout << "  root " << (report["root"].is_null() ? std::string("(none)") : fs::relative(report["root"].get<std::string>(), workspace).string())
                      << ", dependencies " << report["dependencies"].dump() << ", " << report["diagnostics"].size()
                      << " diagnostics\n";
            for (const auto& diagnostic : report["diagnostics"]) {
                std::cout << "  " << fs::relative(diagnostic["uri"].get<std::string>().substr(7), workspace).string() << ":"
                          << where(diagnostic["range"]["start"]) << " " << diagnostic["severity"].get<std::string>() << " ["
                          << diagnostic["source"].get<std::string>() << " " << diagnostic["code"].get<std::string>() << "]\n";
            }
        }

        heading("signature help inside `midpoint(origin, corner)`");
        {
            // Offset 1 puts the cursor one character into "corner", inside the second argument of
            // the call.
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
            // The range runs from the start of this line to the start of the next, covering
            // exactly one line.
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
            // nth 1 takes the second occurrence of "function midpoint(a". "function " is 9 bytes,
            // so offset 10 lands one character into the name "midpoint".
            json prepare = session.request(
                "textDocument/prepareCallHierarchy",
                {{"textDocument", {{"uri", session.uri(module)}}}, {"position", position_of(module_text, "function midpoint(a", 1, 10)}});
            for (const auto& item : prepare["result"]) {
                // Each prepared item is asked for its callers. fromRanges[0] is printed as the
                // call site.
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
        // The documentation session runs only if the first server exited with status 0.
        if (status != 0) return 1;
        return show_documentation(argv[1], workspace);
    } catch (const std::exception& error) {
        // Failures from pipes, writes, closed output, JSON parsing, filesystem calls or a missing
        // sample needle all end here with status 1.
        std::cerr << "demo failed: " << error.what() << "\n";
        return 1;
    }
}
