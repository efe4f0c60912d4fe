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
#include "lsp/wire/error.hpp"
#include "lsp/wire/message.hpp"
#include "lsp/wire/protocol.hpp"
#include "lsp/server/settings.hpp"
#include "lsp/server/text_document.hpp"
#include "lsp/wire/transport.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

// What the client said it supports, of what the server would otherwise send differently or not
// at all, from its initialize capabilities.
//
// A client that pulls diagnostics ("textDocument.diagnostic") gets no
// "textDocument/publishDiagnostics": the server keeps each open document's full list for its pulls
// instead, and reports carry result ids. One that also takes "workspace/diagnostic/refresh" is
// asked to pull again after a workspace reset.
struct ClientSupport {
    bool pull_diagnostics = false;
    bool diagnostics_refresh = false;          // only with `pull_diagnostics`
    bool watched_files_registration = false;  // "workspace/didChangeWatchedFiles" registered dynamically
    bool relative_patterns = false;           // ... with a base URI and a pattern relative to it
    bool work_done_progress = false;          // "window/workDoneProgress/create" and its "$/progress"

    static ClientSupport from_capabilities(const json& capabilities);
};

class Server {
public:
    Server(Connection connection, analysis::Analyzer analyzer, toolchain::Toolchain toolchain, ServerSettings settings,
           bool workspace_trusted, ClientSupport client_support = {});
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
    // A request to the client with the id "vesk-<purpose>-N" (N counts every request sent); its
    // answer is not waited for (the loop drops answers).
    template <typename Params>
    void send_request(std::string_view purpose, std::string method, const Params& params) {
        send_message(Request{next_request_id(purpose), std::move(method), json(params)});
    }
    // One "$/progress" notification for the client's token.
    void send_work_done_progress(const json& token, const WorkDoneProgress& value);
    // A line for the client's log ("window/logMessage", type Log).
    void send_log_message(std::string message);
    // One log message for each source that indexing skipped as larger than the file size limit.
    void log_oversized_sources();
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
    // Whether a request with this id is being answered or waits in the queue of messages read
    // ahead: the only ones a cancellation is kept for once a request is served.
    bool awaits_answer(const RequestId& id) const;
    // Forgets the cancellations of ids that name no request being answered or queued.
    void forget_stale_cancellations();
    // How many cancellations of ids that name no such request are kept (for requests still to come).
    static constexpr std::size_t max_early_cancellations = 1024;

    // ---- Programs run while a request is answered (tool_runs.cpp) ----
    // Serves one request from the loop. While a program runs for it, what arrives is drained as
    // above; a "$/cancelRequest" for it ends the program, and the request is then answered
    // -32800, whatever its handler made of the failed run.
    Result<> serve_request(Request request);
    // The formatter's outcome for a document's text, run once and remembered until the document
    // changes, the workspace is reset or the settings change. A cancelled run is not remembered.
    std::expected<std::string, toolchain::ToolchainError> remembered_formatting(const std::string& uri,
                                                                               const std::string& text);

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
    const ClientSupport& client_support() const { return client_support_; }
    // For a client that pulls: the full list last computed for an open document; null otherwise.
    const std::vector<analysis::Diagnostic>* held_diagnostics(std::string_view uri) const;
    // Pushes the list, or for a client that pulls keeps it for the next pull.
    void publish_diagnostics(const std::string& uri, std::optional<std::int32_t> version,
                             const std::vector<analysis::Diagnostic>& diagnostics);
    // `edits`, when set, made `text` from the text the analyzer holds for the open document.
    void publish_document_diagnostics(const std::string& uri, DocumentKind kind, const std::string& text,
                                      std::optional<std::int32_t> version,
                                      std::optional<std::span<const analysis::EditExtent>> edits = std::nullopt);
    // The full list of an open source document from its analysis diagnostics, pushed or kept.
    void publish_analyzed_diagnostics(const std::string& uri, const std::string& text,
                                      std::optional<std::int32_t> version, std::vector<analysis::Diagnostic> analyzed);
    // The toolchain notes (missing programs) after the diagnostics.
    std::vector<analysis::Diagnostic> with_toolchain_diagnostics(const std::string& uri,
                                                                 std::vector<analysis::Diagnostic> diagnostics) const;
    // When trusted and enabled, the runtime parser's diagnostics after them. A run that a limit
    // ended, or a text too large to pass, leaves the group out with a line in the client's log
    // (for a large text once per document).
    void add_runtime_parser_diagnostics(const std::string& uri, const std::string& text,
                                        std::vector<analysis::Diagnostic>& diagnostics);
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

    // ---- Keeping up with typing (keystrokes.cpp) ----
    // Applies, in order, the changes of every "textDocument/didChange" of the snapshot's document
    // that waits right behind the one being applied; the snapshot takes the last one's version.
    Result<> apply_waiting_changes(DocumentSnapshot& snapshot, analysis::EditRecorder* recorder);
    // While provisional documents remain and nothing arrives for a short while, settles them and
    // publishes again those whose diagnostics changed; returns as soon as a message waits.
    void settle_while_quiet();

    // Rebuilds toolchain and analyzer for new roots and republishes every open document.
    void reset_workspace(Paths roots);
    void refresh_workspace_configuration();

    // ---- Following the disk (file_watching.cpp) ----
    // Asks a client that can register file watchers for the events of every file the workspace
    // depends on, once for the current directories (again when they have changed).
    void register_file_watchers();

private:
    void send_message(Message message);
    // "vesk-<purpose>-N" for the next request to the client.
    std::string next_request_id(std::string_view purpose);
    // Asks, while a program runs, whether the request it runs for was cancelled.
    class RunWatch final : public toolchain::RunInterruption {
    public:
        explicit RunWatch(Server& server) : server_(server) {}
        bool stop_requested() override;

    private:
        Server& server_;
    };
    // The toolchain with the limits of the settings and the watch: after every replacement.
    void equip_toolchain();
    // Drops what is remembered of a document's text (it changed, opened or closed).
    void forget_document_outcomes(std::string_view uri);
    // For the request being answered, after a program run for it was cancelled: -32800.
    void settle_cancelled_answer(Response& response);

    struct RememberedFormatting {
        std::string text;
        std::expected<std::string, toolchain::ToolchainError> outcome;
    };

    Connection connection_;
    analysis::Analyzer analyzer_;
    toolchain::Toolchain toolchain_;
    ServerSettings settings_;
    std::map<std::filesystem::path, std::optional<std::string>> documentation_cache_;  // no text: no documentation
    std::map<std::string, DocumentSnapshot, std::less<>> documents_;
    std::map<std::string, std::vector<analysis::Diagnostic>, std::less<>> held_diagnostics_;  // pull clients only
    std::deque<Message> pending_messages_;  // read ahead by a long request, served first
    // The next message: one read ahead first, else the next to arrive, waiting for it only when
    // `wait` (absent then at end of input; without waiting, also when nothing has arrived).
    std::optional<Message> next_message(bool wait);
    std::set<json> cancelled_requests_;      // numbers and strings never equal each other
    bool workspace_trusted_ = true;
    std::optional<Error> run_failure_;  // ends the run after the current message
    ClientSupport client_support_;
    int client_requests_ = 0;  // requests sent to the client

    // Programs run while a request is answered (tool_runs.cpp).
    RunWatch run_watch_{*this};
    std::optional<Request> answering_;           // the request being answered, without its params
    bool program_cancelled_ = false;             // a program run for it was ended by its cancellation
    std::map<std::string, RememberedFormatting, std::less<>> formatting_outcomes_;
    std::set<std::string, std::less<>> large_text_logged_;  // documents too large for the runtime parser

    std::vector<std::filesystem::path> watched_directories_;  // of the current registration
    std::string watcher_registration_;                         // its id; empty when none

    // Serves what waits between two steps of a refresh: further file events join it (or turn it
    // into a rebuild), and a message that rebuilds the workspace or ends the run is put back and
    // stops it; everything else is served at once.
    Result<> serve_during_refresh(analysis::FileRefresh& refresh, bool& incremental, bool& stopped);
    // Queues events in a refresh as changes for the analyzer; false when one names no file.
    bool queue_file_events(analysis::FileRefresh& refresh, const DidChangeWatchedFilesParams& params) const;
};

// Whether the binding table marks the notification `method` as one after which the workspace is
// indexed anew (a configuration or workspace folder change).
bool rebuilds_workspace(std::string_view method);

// The handshake and the loop over an established connection; closes the outgoing channel when
// done. `run_stdio` wraps it with the standard input and output transport.
Result<> serve(Connection connection);
Result<> run_stdio();

// The trust flag of the initialize params: untrusted only for the boolean false.
bool workspace_trust_from_initialize(const json& params);

// The error that ends the run when a request's or notification's params do not decode.
Error undecodable(const Error& cause, std::string_view method);

}  // namespace vesk::lsp
