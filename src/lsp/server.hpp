// The single owner of all state of a server run, and the protocol loop that drives it.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyzer.hpp"
#include "lsp/error.hpp"
#include "lsp/message.hpp"
#include "lsp/protocol.hpp"
#include "lsp/settings.hpp"
#include "lsp/text_document.hpp"
#include "lsp/transport.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

class Server {
public:
    Server(Connection connection, analysis::Analyzer analyzer, toolchain::Toolchain toolchain, ServerSettings settings,
           bool workspace_trusted);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The message loop: runs until "exit" or the end of input; an error ends it early.
    Result<> run();

    // Answers one request (sending its own response) through the binding table; an error only
    // for undecodable params or a message that could not be sent.
    Result<> handle_request(Request request);
    // Hands a notification to its handler; notifications without one are dropped.
    Result<> handle_notification(Notification notification);

    // ---- Sending ----
    // A message that cannot be handed to the transport records the failure: nothing more is sent,
    // and the loop ends with it once the current message is handled. So handlers never fail for
    // sending.
    void send_response(Response response);
    template <WritesJson Params>
    void send_notification(std::string method, const Params& params) {
        JsonWriter writer;
        write_json(writer, params);
        send_message(Notification{std::move(method), nullptr, writer.take()});
    }
    // One "$/progress" notification for the client's token.
    void send_work_done_progress(const json& token, const WorkDoneProgress& value);
    // A line for the client's log ("window/logMessage", type Log).
    void send_log_message(std::string message);
    // Records the error that ends the run after the current message (the first one counts).
    void end_run(Error error);
    // Success, or the recorded error that ends the run.
    Result<> run_state() const;

    // ---- Long requests stay responsive between their check points ----
    // Takes every message that has already arrived: cancellations go through the binding table
    // and are recorded, everything else is queued to be served after the long request, in
    // arrival order.
    void drain_cancellation_notifications();
    // Drains, then whether the request was cancelled; its id is forgotten once found. True as
    // well when the run is ending, so that the request stops (its answer is not sent).
    bool cancellation_requested(const RequestId& id);

    // ---- What the request handlers read ----
    const analysis::Analyzer& analyzer() const { return analyzer_; }
    const toolchain::Toolchain& toolchain() const { return toolchain_; }
    const ServerSettings& settings() const { return settings_; }
    bool workspace_trusted() const { return workspace_trusted_; }
    // The open snapshot of a document; null when the editor does not have it open.
    const DocumentSnapshot* open_document(std::string_view uri) const;
    // The current text of a document: the open snapshot, else the file on disk.
    std::optional<std::string> text_for_uri(std::string_view uri) const;

    // ---- Rendered documentation (documentation.cpp) ----
    // The markdown of a file's documentation: from the cache, else rendered once and cached,
    // failures included (as no documentation). Nothing in an untrusted workspace.
    std::optional<std::string> documentation_markdown(const std::filesystem::path& path);
    // The cached markdown of a file; null when nothing is cached or the file has no
    // documentation. Never renders. Nothing is served in an untrusted workspace.
    const std::string* cached_documentation(const std::filesystem::path& path) const;
    // The file stems of every cached rendering: a cheap pre-check before resolving many names.
    std::set<std::string, std::less<>> documented_stems() const;
    // Stores a rendering; no markdown records that the file has none.
    void cache_documentation(std::filesystem::path path, std::optional<std::string> markdown);
    // Drops the entries of one document: its path and its canonical path.
    void invalidate_documentation_cache(std::string_view uri);

    // ---- Diagnostics: the full list for a document by kind, and the push to the client ----
    void publish_diagnostics(const std::string& uri, std::optional<std::int32_t> version,
                             const std::vector<analysis::Diagnostic>& diagnostics);
    // `edits`, when set, made `text` from the text the analyzer holds for the open document.
    void publish_document_diagnostics(const std::string& uri, DocumentKind kind, const std::string& text,
                                      std::optional<std::int32_t> version,
                                      std::optional<std::span<const analysis::EditExtent>> edits = std::nullopt);
    std::vector<analysis::Diagnostic> with_toolchain_diagnostics(const std::string& uri, const std::string& text,
                                                                 std::vector<analysis::Diagnostic> diagnostics) const;
    std::vector<analysis::Diagnostic> metadata_diagnostics(const std::string& text) const;

    // ---- Notifications: open documents and workspace changes ----
    Result<> did_open(DidOpenTextDocumentParams params);
    Result<> did_change(const DidChangeTextDocumentParams& params);
    Result<> did_close(const TextDocumentParams& params);
    Result<> did_change_workspace_folders(const DidChangeWorkspaceFoldersParams& params);
    // The settings are read from the raw params by their own rules.
    Result<> did_change_configuration(const json& params);
    Result<> did_change_watched_files(const DidChangeWatchedFilesParams& params);
    // Records the id for a long request to find; ids of requests already answered stay recorded.
    Result<> cancel_request(const CancelParams& params);

    // Rebuilds toolchain and analyzer for new roots and republishes every open document.
    void reset_workspace(Paths roots);
    void refresh_workspace_configuration();

private:
    void send_message(Message message);

    Connection connection_;
    analysis::Analyzer analyzer_;
    toolchain::Toolchain toolchain_;
    ServerSettings settings_;
    std::map<std::filesystem::path, std::optional<std::string>> documentation_cache_;  // no text: no documentation
    std::map<std::string, DocumentSnapshot, std::less<>> documents_;
    std::deque<Message> pending_messages_;  // read ahead by a long request, served first
    std::set<json> cancelled_requests_;      // numbers and strings never equal each other
    bool workspace_trusted_ = true;
    std::optional<Error> run_failure_;  // ends the run after the current message
};

// The handshake and the loop over an established connection; closes the outgoing channel when
// done. `run_stdio` wraps it with the standard input and output transport.
Result<> serve(Connection connection);
Result<> run_stdio();

// The trust flag of the initialize params: untrusted only for the boolean false.
bool workspace_trust_from_initialize(const json& params);

// The error that ends the run when a request's or notification's params do not decode.
Error undecodable(const Error& cause, std::string_view method);

}  // namespace vesk::lsp
