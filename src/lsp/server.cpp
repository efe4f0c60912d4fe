#include "lsp/server.hpp"


#include "support/file_text.hpp"
#include "lsp/handlers.hpp"
#include "lsp/protocol.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

Server::Server(Connection connection_, analysis::Analyzer analyzer_, toolchain::Toolchain toolchain_,
               ServerSettings settings_, bool workspace_trusted_)
    : connection(std::move(connection_)),
      analyzer(std::move(analyzer_)),
      toolchain(std::move(toolchain_)),
      settings(std::move(settings_)),
      workspace_trusted(workspace_trusted_) {}

Server::~Server() {
    // Closing the outgoing side lets the writer finish; closing the incoming side tells the
    // reader that nobody takes messages any more.
    if (connection.outgoing) connection.outgoing->close();
    if (connection.incoming) connection.incoming->close();
}

Result<> Server::run() {
    for (;;) {
        std::optional<Message> message;
        if (!pending_messages.empty()) {
            message = std::move(pending_messages.front());
            pending_messages.pop_front();
        } else {
            message = connection.incoming->receive();
        }
        if (!message) return {};  // end of input

        if (auto* request = std::get_if<Request>(&*message)) {
            if (auto handled = handle_request(std::move(*request)); !handled) return handled;
        } else if (auto* notification = std::get_if<Notification>(&*message)) {
            if (notification->method == "exit") return {};
            if (auto handled = handle_notification(*notification); !handled) return handled;
        }
        // Responses from the client are dropped.
    }
}

Result<> Server::handle_notification(const Notification& notification) {
    const std::string& method = notification.method;
    const json& params = notification.params;
    if (method == "$/cancelRequest") {
        auto decoded = decode_cancel(params);
        if (!decoded) return std::unexpected(undecodable(decoded.error(), method));
        cancelled_requests.insert(decoded->id);
        return {};
    }
    if (method == "textDocument/didOpen") return did_open(params);
    if (method == "textDocument/didChange") return did_change(params);
    if (method == "textDocument/didClose") return did_close(params);
    if (method == "workspace/didChangeWorkspaceFolders") return did_change_workspace_folders(params);
    if (method == "workspace/didChangeConfiguration") return did_change_configuration(params);
    if (method == "workspace/didChangeWatchedFiles") {
        auto decoded = decode_did_change_watched_files(params);
        if (!decoded) return std::unexpected(undecodable(decoded.error(), method));
        return refresh_workspace_configuration();
    }
    return {};  // everything else, "initialized" and "textDocument/didSave" included, is dropped
}

Result<> Server::did_open(const json& params) {
    auto decoded = decode_did_open(params);
    if (!decoded) return std::unexpected(undecodable(decoded.error(), "textDocument/didOpen"));
    TextDocumentItem& item = decoded->text_document;
    invalidate_documentation_cache(item.uri);
    DocumentKind kind = classify_document_with_language(item.uri, item.language_id, item.text);
    DocumentSnapshot snapshot{item.uri, std::move(item.language_id), item.version, TextBuffer(std::move(item.text)), kind};
    const auto& stored = documents.insert_or_assign(item.uri, std::move(snapshot)).first->second;
    return publish_document_diagnostics(stored.uri, kind, stored.text.text(), stored.version);
}

Result<> Server::did_change(const json& params) {
    auto decoded = decode_did_change(params);
    if (!decoded) return std::unexpected(undecodable(decoded.error(), "textDocument/didChange"));
    const std::string& uri = decoded->text_document.uri;
    invalidate_documentation_cache(uri);
    auto found = documents.find(uri);
    if (found == documents.end()) return {};
    DocumentSnapshot& snapshot = found->second;
    snapshot.version = decoded->text_document.version;
    for (const auto& change : decoded->content_changes) {
        if (auto applied = apply_content_change(snapshot, change); !applied) return applied;
    }
    if (snapshot.kind == DocumentKind::Other) {
        analyzer.remove_document(uri);
    }
    return publish_document_diagnostics(uri, snapshot.kind, snapshot.text.text(), snapshot.version);
}

Result<> Server::did_close(const json& params) {
    auto decoded = decode_did_close(params);
    if (!decoded) return std::unexpected(undecodable(decoded.error(), "textDocument/didClose"));
    const std::string& uri = decoded->text_document.uri;
    invalidate_documentation_cache(uri);
    std::optional<std::int32_t> version;
    if (auto found = documents.find(uri); found != documents.end()) {
        version = found->second.version;
        documents.erase(found);
    }
    analyzer.remove_document(uri);
    return publish_diagnostics(uri, version, {});
}

Result<> Server::did_change_workspace_folders(const json& params) {
    auto decoded = decode_did_change_workspace_folders(params);
    if (!decoded) return std::unexpected(undecodable(decoded.error(), "workspace/didChangeWorkspaceFolders"));
    Paths roots = analyzer.roots();
    for (const auto& folder : decoded->removed) {
        if (auto path = uri_to_path(folder.uri)) {
            std::erase_if(roots, [&](const auto& root) { return same_path(root, *path); });
        }
    }
    for (const auto& folder : decoded->added) {
        if (auto path = uri_to_path(folder.uri)) roots.push_back(*path);
    }
    return reset_workspace(normalize_roots(std::move(roots)));
}

Result<> Server::did_change_configuration(const json& params) {
    const json* found = nullptr;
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
    if (raw) settings = raw->resolve(analyzer.roots());
    return refresh_workspace_configuration();
}

Result<> Server::reset_workspace(Paths roots) {
    toolchain = toolchain::Toolchain::discover(roots);
    Paths module_roots = configured_module_roots(settings, toolchain);
    analyzer = analysis::Analyzer::with_module_roots(std::move(roots), std::move(module_roots));
    documentation_cache.clear();

    // Publishing reads the snapshots but never changes the map, so they are used in place.
    for (const auto& [uri, snapshot] : documents) {
        if (snapshot.kind == DocumentKind::Other) continue;
        if (auto published = publish_document_diagnostics(uri, snapshot.kind, snapshot.text.text(), snapshot.version);
            !published) {
            return published;
        }
    }
    return {};
}

Result<> Server::refresh_workspace_configuration() { return reset_workspace(analyzer.roots()); }

std::optional<std::string> Server::text_for_uri(std::string_view uri) const {
    if (auto found = documents.find(uri); found != documents.end()) return found->second.text.text();
    auto path = uri_to_path(uri);
    if (!path) return std::nullopt;
    return support::read_utf8_file(*path);
}

void Server::invalidate_documentation_cache(std::string_view uri) {
    auto path = uri_to_path(uri);
    if (!path) return;
    documentation_cache.erase(*path);
    std::error_code error;
    auto canonical = std::filesystem::canonical(*path, error);
    if (!error) documentation_cache.erase(canonical);
}

Result<> Server::send_response(Response response) {
    if (!connection.outgoing->send(std::move(response))) return fail("could not send a response: the connection is closed");
    return {};
}

Result<> Server::send_notification(std::string method, json params) {
    if (!connection.outgoing->send(Notification{std::move(method), std::move(params)})) {
        return fail("could not send a notification: the connection is closed");
    }
    return {};
}

Result<> Server::send_untrusted_workspace_error(const RequestId& id, std::string_view name) {
    std::string message = "`";
    message.append(name).append("` is disabled because the client marked this workspace as untrusted");
    return send_response(error_response(id, error_code::request_failed, std::move(message)));
}

}  // namespace vesk::lsp
