// Following the disk: the file watchers the server asks the client for, and
// "workspace/didChangeWatchedFiles", which looks for the toolchain again and refreshes only the
// files that changed (a few at a time, serving whatever the editor sends in between) or, when the
// events touch what the workspace is made of or the toolchain differs, rebuilds it; either way
// every open document is published again.
#include <algorithm>

#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"
#include "support/file_uri.hpp"

namespace vesk::lsp {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view watched_files_method = "workspace/didChangeWatchedFiles";

bool capability(const json& capabilities, const char* where) {
    const json::json_pointer pointer(where);
    return capabilities.contains(pointer) && capabilities.at(pointer).is_boolean() && capabilities.at(pointer).get<bool>();
}

// Patterns below each watched directory: the sources by extension, distribution metadata, and
// everything in the indexed directories, where extension-less scripts live (what is not a source
// is passed over when the events arrive).
constexpr std::string_view watched_patterns[] = {"**/*.{vkm,vks}", "**/vesk-distribution.json",
                                                 "{modules,inc,scripts,tests}/**"};

FileSystemWatcher watcher(const ClientSupport& support, std::string base_uri, const fs::path& base, std::string_view pattern) {
    if (support.relative_patterns) return {RelativePattern{std::move(base_uri), std::string(pattern)}};
    std::string absolute = base.generic_string();
    if (!absolute.ends_with('/')) absolute += '/';
    absolute += pattern;
    return {std::move(absolute)};
}

// A "$/progress" value of the refresh, which cannot be cancelled.
WorkDoneProgress refresh_progress(std::string kind, std::string message, std::optional<int> percentage) {
    std::optional<std::string> title;
    if (kind == "begin") title = "Refreshing changed files";
    return {std::move(kind), std::move(title), std::move(message), percentage, false};
}

}  // namespace

ClientSupport ClientSupport::from_capabilities(const json& capabilities) {
    const json::json_pointer pull("/textDocument/diagnostic");
    ClientSupport support{
        .pull_diagnostics = capabilities.contains(pull) && capabilities.at(pull).is_object(),
        .diagnostics_refresh = capability(capabilities, "/workspace/diagnostics/refreshSupport"),
        .watched_files_registration = capability(capabilities, "/workspace/didChangeWatchedFiles/dynamicRegistration"),
        .relative_patterns = capability(capabilities, "/workspace/didChangeWatchedFiles/relativePatternSupport"),
        .work_done_progress = capability(capabilities, "/window/workDoneProgress"),
    };
    support.diagnostics_refresh = support.diagnostics_refresh && support.pull_diagnostics;
    return support;
}

void Server::register_file_watchers() {
    if (!client_support_.watched_files_registration) return;
    std::vector<fs::path> directories = analyzer_.watched_directories();
    if (!watcher_registration_.empty() && directories == watched_directories_) return;

    if (!watcher_registration_.empty()) {
        send_request("unregister", "client/unregisterCapability",
                     UnregistrationParams{{{watcher_registration_, std::string(watched_files_method)}}});
    }
    std::vector<FileSystemWatcher> watchers;
    for (const fs::path& directory : directories) {
        const auto base_uri = support::file_uri(directory);
        if (!base_uri) continue;
        for (const std::string_view pattern : watched_patterns) {
            watchers.push_back(watcher(client_support_, *base_uri, directory, pattern));
        }
    }
    // A metadata file created above a root that lies in no distribution makes one.
    for (const fs::path& root : analyzer_.roots()) {
        if (analysis::find_distribution_root(root)) continue;
        for (fs::path above = root.parent_path(); !above.empty(); above = above.parent_path()) {
            if (auto base_uri = support::file_uri(above)) {
                watchers.push_back(watcher(client_support_, std::move(*base_uri), above, "vesk-distribution.json"));
            }
            if (above == above.parent_path()) break;
        }
    }
    watcher_registration_ = "vesk-watched-files-" + std::to_string(client_requests_ + 1);
    watched_directories_ = std::move(directories);
    send_request("register", "client/registerCapability",
                 RegistrationParams{{{watcher_registration_, std::string(watched_files_method), {std::move(watchers)}}}});
}

bool Server::queue_file_events(analysis::FileRefresh& refresh, const DidChangeWatchedFilesParams& params) const {
    std::vector<analysis::FileChange> changes;
    changes.reserve(params.changes.size());
    for (const FileEvent& event : params.changes) {
        auto path = uri_to_path(event.uri);
        if (!path) return false;
        changes.push_back({std::move(*path), static_cast<analysis::FileChangeType>(event.type)});
    }
    refresh.add(changes);
    return true;
}

Result<> Server::serve_during_refresh(analysis::FileRefresh& refresh, bool& incremental, bool& stopped) {
    for (;;) {
        std::optional<Message> message = next_message(false);
        if (!message) return {};
        if (auto* request = std::get_if<Request>(&*message)) {
            if (auto handled = serve_request(std::move(*request)); !handled) return handled;
        } else if (auto* notification = std::get_if<Notification>(&*message)) {
            const std::string& method = notification->method;
            if (method == watched_files_method) {
                auto params = decode_params<DidChangeWatchedFilesParams>(notification->params);
                if (!params) return std::unexpected(undecodable(params.error(), method));
                incremental = incremental && queue_file_events(refresh, *params);
            } else if (method == "exit" || rebuilds_workspace(method)) {
                // Whatever is left of the refresh, the loop ends or the workspace is rebuilt next.
                pending_messages_.push_front(std::move(*message));
                stopped = true;
                return {};
            } else if (auto handled = handle_notification(std::move(*notification)); !handled) {
                return handled;
            }
        }
        // Answers from the client (to registrations and progress tokens) need nothing.
    }
}

Result<> Server::did_change_watched_files(const DidChangeWatchedFilesParams& params) {
    analysis::FileRefresh refresh;
    bool incremental = queue_file_events(refresh, params);
    std::size_t events = params.changes.size();
    bool stopped = false;
    // File events waiting right behind these belong to the same burst.
    for (;;) {
        std::optional<Message> next = next_message(false);
        if (!next) break;
        const auto* notification = std::get_if<Notification>(&*next);
        if (notification == nullptr || notification->method != watched_files_method) {
            pending_messages_.push_front(std::move(*next));
            break;
        }
        auto more = decode_params<DidChangeWatchedFilesParams>(notification->params);
        if (!more) return std::unexpected(undecodable(more.error(), notification->method));
        incremental = incremental && queue_file_events(refresh, *more);
        events += more->changes.size();
    }

    // Every burst, even one without changes, looks for the toolchain again (a program installed
    // meanwhile shows); the runtime is asked again only when its file changed. A toolchain that
    // differs from the one in use rebuilds the workspace with it.
    toolchain::Toolchain discovered = toolchain::Toolchain::discover_again(analyzer_.roots(), toolchain_);
    discovered.limits = toolchain_.limits;
    if (!(discovered == toolchain_)) {
        reset_workspace(analyzer_.roots(), std::move(discovered));
        return {};
    }

    std::optional<json> token;
    int reported = 0;
    const auto progress = [&](std::string kind, std::string message, std::optional<int> percentage) {
        if (token) send_work_done_progress(*token, refresh_progress(std::move(kind), std::move(message), percentage));
    };
    if (incremental && !refresh.finished() && client_support_.work_done_progress) {
        token = "vesk-refresh-" + std::to_string(client_requests_ + 1);
        send_request("progress", "window/workDoneProgress/create", WorkDoneProgressCreateParams{token->get<std::string>()});
        progress("begin", std::to_string(events) + " file events", 0);
    }
    // The events are planned one after the other and the files read one per worker at a time,
    // until a message waits (which then waits for at most one event, or the files under way and
    // one file's storing) or a step is done: a tenth of the files (progress is reported in
    // between), at most 32, as the files read wait in memory until they are stored. Once the
    // planning is complete the first files are read before anything is served, so that a refresh
    // of a file or two is complete for a request sent right after its events.
    while (incremental && !refresh.finished()) {
        const bool queued = !pending_messages_.empty();
        const auto message_waits = [queued, &incoming = *connection_.incoming] { return queued || incoming.has_pending(); };
        if (!refresh.planned()) {
            incremental = analyzer_.plan_file_refresh(refresh, message_waits);
            if (!incremental) break;
        }
        if (refresh.planned()) {
            const std::size_t step = std::clamp<std::size_t>(refresh.files.size() / 10, 1, 32);
            analyzer_.refresh_files(refresh, step, message_waits);
            const int percentage = static_cast<int>(100 * refresh.done / std::max<std::size_t>(refresh.files.size(), 1));
            if (percentage >= reported + 10) {
                reported = percentage;
                progress("report", std::to_string(refresh.done) + "/" + std::to_string(refresh.files.size()) + " files",
                         percentage);
            }
        }
        if (run_failure_ || refresh.finished()) break;  // what waits is served once the refresh is complete
        if (auto served = serve_during_refresh(refresh, incremental, stopped); !served) return served;
        if (stopped) {
            progress("end", "Stopped", std::nullopt);
            return {};
        }
    }
    if (!incremental) {
        progress("end", "Rebuilding the workspace", std::nullopt);
        refresh_workspace_configuration();
        return {};
    }

    for (const fs::path& path : refresh.paths) {
        if (const auto uri = support::file_uri(path)) invalidate_documentation_cache(*uri);
    }
    // Open documents keep the editor's text; those whose imports now resolve differently are
    // checked again. Every open document is published again with its snapshot's version, and a
    // client that pulls is asked to pull again when one of its lists changed.
    const std::vector<std::string> checked_again = analyzer_.finish_file_refresh(refresh);
    const std::size_t held_before = held_changes_;
    for (const auto& [uri, snapshot] : documents_) {
        if (run_failure_) return {};
        if (snapshot.kind == DocumentKind::Other) continue;
        if (is_vesk_source(snapshot.kind) && std::ranges::find(checked_again, uri) == checked_again.end()) {
            publish_analyzed_diagnostics(uri, snapshot.text.text(), snapshot.version, analyzer_.diagnostics(uri));
        } else {
            publish_document_diagnostics(uri, snapshot.kind, snapshot.text.text(), snapshot.version);
        }
    }
    if (held_changes_ != held_before) request_diagnostics_pull();
    progress("end", "Refreshed " + std::to_string(refresh.files.size()) + " files", std::nullopt);
    return {};
}

}  // namespace vesk::lsp
