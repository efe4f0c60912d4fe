/*
 * The server's message loop, its document and workspace notifications, cancellation bookkeeping
 * and sending. `run` settles provisional documents while idle, then takes the next message
 * (read-ahead queue first) and dispatches it. Long requests call `cancellation_requested`, which
 * drains what has arrived: cancellations are recorded at once and other messages are queued in
 * `pending_messages_` for the loop. A failed send never returns an error; it records
 * `run_failure_`, which silences later sends and ends the loop at the next `run_state` check.
 */
#include "lsp/server/server.hpp"

#include <algorithm>

#include "support/file_text.hpp"
#include "lsp/wire/uri.hpp"

namespace vesk::lsp {

Server::Server(Connection connection, analysis::Analyzer analyzer, toolchain::Toolchain toolchain, ServerSettings settings,
               bool workspace_trusted, ClientSupport client_support)
    : connection_(std::move(connection)),
      analyzer_(std::move(analyzer)),
      toolchain_(std::move(toolchain)),
      settings_(std::move(settings)),
      workspace_trusted_(workspace_trusted),
      client_support_(client_support) {
    // Runs after every member is initialized, so the toolchain gets the settings' limits and the
    // run watch.
    equip_toolchain();
}

Server::~Server() {
    // Closing the outgoing side lets the writer finish; closing the incoming side tells the
    // reader that nobody takes messages any more.
    if (connection_.outgoing) connection_.outgoing->close();
    if (connection_.incoming) connection_.incoming->close();
}

// Queued messages come first, so messages drained during a long request are served in arrival
// order ahead of anything newer.
std::optional<Message> Server::next_message(bool wait) {
    if (pending_messages_.empty()) return wait ? connection_.incoming->receive() : connection_.incoming->try_receive();
    Message message = std::move(pending_messages_.front());
    pending_messages_.pop_front();
    return message;
}

Result<> Server::run() {
    for (;;) {
        // Settling happens before blocking on input and returns as soon as a message waits, so it
        // only uses idle time.
        settle_while_quiet();
        // A failure recorded while settling ends the run before another message is read.
        if (auto state = run_state(); !state) return state;
        std::optional<Message> message = next_message(true);
        // End of input ends the run successfully, like "exit".
        if (!message) return {};  // end of input
        if (auto* request = std::get_if<Request>(&*message)) {
            if (auto handled = serve_request(std::move(*request)); !handled) return handled;
        } else if (auto* notification = std::get_if<Notification>(&*message)) {
            if (notification->method == "exit") return {};
            if (auto handled = handle_notification(std::move(*notification)); !handled) return handled;
        }
        // Responses from the client are dropped.
        if (auto state = run_state(); !state) return state;
    }
}

Result<> Server::did_open(DidOpenTextDocumentParams params) {
    TextDocumentItem& item = params.text_document;
    // Cached documentation and remembered outcomes are dropped first, so nothing from an earlier
    // open of the same URI survives the reopen.
    invalidate_documentation_cache(item.uri);
    forget_document_outcomes(item.uri);
    DocumentKind kind = classify_document_with_language(item.uri, item.language_id, item.text);
    DocumentSnapshot snapshot{item.uri, std::move(item.language_id), item.version, TextBuffer(std::move(item.text)), kind};
    // `insert_or_assign` replaces an existing snapshot; the stored element is read afterwards
    // because `snapshot` has been moved from.
    const auto& stored = documents_.insert_or_assign(item.uri, std::move(snapshot)).first->second;
    publish_document_diagnostics(stored.uri, kind, stored.text.text(), stored.version);
    return {};
}

Result<> Server::did_change(const DidChangeTextDocumentParams& params) {
    const std::string& uri = params.text_document.uri;
    invalidate_documentation_cache(uri);
    forget_document_outcomes(uri);
    auto found = documents_.find(uri);
    // A change for a document that is not open is ignored, but its caches have already been
    // dropped.
    if (found == documents_.end()) return {};
    DocumentSnapshot& snapshot = found->second;
    snapshot.version = params.text_document.version;
    // The changes are recorded for an incremental parse only when they start from exactly the text
    // the analyzer parsed last.
    const auto analyzed = analyzer_.documents().find(uri);
    // For example, when the analyzer holds no entry for the URI or an older text, the recorder is
    // null and no edits are passed, so the document is parsed afresh.
    const bool from_analyzed = analyzed != analyzer_.documents().end() && analyzed->second.text == snapshot.text.text();
    analysis::EditRecorder recorder;
    for (const auto& change : params.content_changes) {
        if (auto applied = apply_content_change(snapshot, change, from_analyzed ? &recorder : nullptr); !applied) {
            return applied;
        }
    }
    // The same recorder is passed on, so the recorded edits cover every coalesced change and the
    // published version is the last one applied.
    if (auto applied = apply_waiting_changes(snapshot, from_analyzed ? &recorder : nullptr); !applied) return applied;
    // An Other document is dropped from the analyzer before publishing.
    if (snapshot.kind == DocumentKind::Other) analyzer_.remove_document(uri);
    publish_document_diagnostics(uri, snapshot.kind, snapshot.text.text(), snapshot.version,
                                 from_analyzed ? recorder.edits() : std::nullopt);
    return {};
}

Result<> Server::did_close(const TextDocumentParams& params) {
    const std::string& uri = params.text_document.uri;
    invalidate_documentation_cache(uri);
    forget_document_outcomes(uri);
    std::optional<std::int32_t> version;
    if (auto found = documents_.find(uri); found != documents_.end()) {
        // The version is read before erasing, so the empty push carries the closed document's last
        // version; an unopened URI pushes with no version.
        version = found->second.version;
        documents_.erase(found);
    }
    analyzer_.remove_document(uri);
    // A client that pulls drops a closed document's pulled diagnostics itself.
    if (client_support_.pull_diagnostics) {
        held_diagnostics_.erase(uri);
        return {};
    }
    publish_diagnostics(uri, version, {});
    return {};
}

Result<> Server::did_change_workspace_folders(const DidChangeWorkspaceFoldersParams& params) {
    Paths roots = analyzer_.roots();
    // Removals are applied before additions, so a folder both removed and added stays a root.
    for (const auto& folder : params.removed) {
        if (auto path = uri_to_path(folder.uri)) {
            std::erase_if(roots, [&](const auto& root) { return same_path(root, *path); });
        }
    }
    for (const auto& folder : params.added) {
        if (auto path = uri_to_path(folder.uri)) roots.push_back(*path);
    }
    reset_workspace(normalize_roots(std::move(roots)));
    return {};
}

Result<> Server::did_change_configuration(const json& params) {
    const json* found = nullptr;
    // "/settings/vesk" is tried before "/vesk". For example, `{"settings":{"vesk":5}}` finds a
    // non-object, so the settings stay unchanged.
    for (const char* where : {"/settings/vesk", "/vesk"}) {
        json::json_pointer pointer(where);
        if (params.contains(pointer)) {
            found = &params.at(pointer);
            break;
        }
    }
    std::optional<RawServerSettings> raw;
    if (found) {
        if (found->is_object()) raw = RawServerSettings::settings_from_object(*found);
    } else if (params.is_object() && RawServerSettings::has_known_key(params)) {
        raw = RawServerSettings::settings_from_object(params);
    }
    if (raw) settings_ = raw->resolve(analyzer_.roots());
    // The workspace is rebuilt even when no settings were read.
    refresh_workspace_configuration();
    return {};
}

Result<> Server::cancel_request(const CancelParams& params) {
    // A request still to be answered (the one being answered, or one read ahead and queued)
    // keeps its cancellation until it is answered. An id that names none may name a request
    // still to come: it is kept too, but only so many of them, and only until the next request
    // is served (`forget_stale_cancellations`), so a client cannot make the server keep ids
    // without end.
    if (awaits_answer(params.id.value) || cancelled_requests_.size() < max_early_cancellations) {
        cancelled_requests_.insert(params.id.value);
    }
    return {};
}

void Server::forget_stale_cancellations() {
    // Ids of the request being answered or of queued requests survive, so their cancellations
    // still apply when they are served.
    std::erase_if(cancelled_requests_, [this](const RequestId& id) { return !awaits_answer(id); });
}

bool Server::awaits_answer(const RequestId& id) const {
    if (answering_ && answering_->id == id) return true;
    // A linear scan of the read-ahead queue; only requests match, never notifications with the
    // same id.
    return std::ranges::any_of(pending_messages_, [&id](const Message& message) {
        const auto* request = std::get_if<Request>(&message);
        return request != nullptr && request->id == id;
    });
}

void Server::drain_cancellation_notifications() {
    // Draining stops once the run is failing; a failing cancellation handler records the error
    // because this method returns nothing.
    while (!run_failure_) {
        auto message = connection_.incoming->try_receive();
        if (!message) return;
        auto* notification = std::get_if<Notification>(&*message);
        if (notification != nullptr && notification->method == "$/cancelRequest") {
            if (auto handled = handle_notification(std::move(*notification)); !handled) end_run(std::move(handled.error()));
        } else {
            // Appended at the back, so these stay behind messages queued by an earlier drain.
            pending_messages_.push_back(std::move(*message));
        }
    }
}

bool Server::cancellation_requested(const RequestId& id) {
    drain_cancellation_notifications();
    // `erase` consumes the cancellation: a second check for the same id is false unless another
    // cancellation arrives or the run is failing.
    return cancelled_requests_.erase(id) > 0 || run_failure_.has_value();
}

void Server::reset_workspace(Paths roots) {
    // The toolchain is replaced first, because the formatting outcomes and module roots below
    // depend on it.
    toolchain_ = toolchain::Toolchain::discover(roots);
    equip_toolchain();
    formatting_outcomes_.clear();
    Paths module_roots = configured_module_roots(settings_, toolchain_);
    analyzer_ = analysis::Analyzer::with_module_roots(std::move(roots), std::move(module_roots), settings_.max_file_bytes);
    documentation_cache_.clear();
    log_oversized_sources();

    // Publishing reads the snapshots but never changes the map, so they are used in place.
    for (const auto& [uri, snapshot] : documents_) {
        // Republishing stops as soon as a send has failed.
        if (run_failure_) return;
        if (snapshot.kind == DocumentKind::Other) continue;
        publish_document_diagnostics(uri, snapshot.kind, snapshot.text.text(), snapshot.version);
    }
    if (run_failure_) return;
    // A client that pulls has not seen the new lists: it is asked to pull again when it can be.
    if (client_support_.pull_diagnostics && client_support_.diagnostics_refresh) {
        // The client's answer is not awaited; the loop drops it.
        send_request("diagnostic-refresh", "workspace/diagnostic/refresh", nullptr);
    }
    // The roots, distributions or module roots may differ now.
    register_file_watchers();
}

void Server::refresh_workspace_configuration() { reset_workspace(analyzer_.roots()); }

const DocumentSnapshot* Server::open_document(std::string_view uri) const {
    auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : &found->second;
}

std::optional<std::string> Server::text_for_uri(std::string_view uri) const {
    // An open document's text takes precedence over the file on disk. A URI with no path gives no
    // text, and a file read from disk is limited to `max_file_bytes`.
    if (const DocumentSnapshot* open = open_document(uri)) return open->text.text();
    auto path = uri_to_path(uri);
    if (!path) return std::nullopt;
    return support::read_utf8_file(*path, settings_.max_file_bytes);
}

void Server::log_oversized_sources() {
    for (const std::filesystem::path& path : analyzer_.oversized_sources()) {
        send_log_message("Skipped " + path.native() + ": larger than the file size limit of " +
                         support::describe_size(settings_.max_file_bytes) + " (the setting maxFileSize)");
    }
}

void Server::send_message(Message message) {
    // After a failure every send is dropped, so the first recorded error stays the cause of the
    // run's end.
    if (run_failure_) return;
    const char* what = std::holds_alternative<Response>(message)  ? "could not send a response"
                       : std::holds_alternative<Request>(message) ? "could not send a request"
                                                                  : "could not send a notification";
    if (!connection_.outgoing->send(std::move(message))) end_run(Error(std::string(what) + ": the connection is closed"));
}

void Server::send_response(Response response) {
    // A request whose program run was cancelled may have its response rewritten to the
    // cancellation error before it goes out.
    settle_cancelled_answer(response);
    send_message(std::move(response));
}

std::string Server::next_request_id(std::string_view purpose) {
    // The counter is pre-incremented, so the first id is, for example,
    // "vesk-diagnostic-refresh-1".
    return "vesk-" + std::string(purpose) + "-" + std::to_string(++client_requests_);
}

void Server::send_work_done_progress(const json& token, const WorkDoneProgress& value) {
    send_notification("$/progress", ProgressParams{token, value});
}

void Server::send_log_message(std::string message) {
    send_notification("window/logMessage", LogMessageParams{std::move(message)});
}

void Server::end_run(Error error) {
    // A later error never replaces the first.
    if (!run_failure_) run_failure_ = std::move(error);
}

Result<> Server::run_state() const {
    if (run_failure_) return std::unexpected(*run_failure_);
    return {};
}

Error undecodable(const Error& cause, std::string_view method) {
    // The method name is added as context, keeping the decoder's own error as the cause.
    return cause.context("could not decode the params of `" + std::string(method) + "`");
}

}  // namespace vesk::lsp
