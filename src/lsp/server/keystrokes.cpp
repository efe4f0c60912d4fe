// Keeping up with typing. Changes of a document that already wait behind the one being applied
// are applied with it and analysed once, for the newest version. A keystroke that leaves syntax
// errors is published at once from the provisional document the edited tree gives; once nothing
// has arrived for a short while, the loop settles the provisional documents (a fresh parse) and
// publishes again, for the same version, those whose diagnostics changed, so that the last list
// published for every version is exactly what a fresh open of its text publishes (a client that
// pulls is asked to pull again).
#include <chrono>
#include <variant>

#include "lsp/server/server.hpp"

namespace vesk::lsp {

namespace {

// How long the editor must have been quiet before provisional documents are settled.
constexpr auto quiet_before_settling = std::chrono::milliseconds(50);

}  // namespace

Result<> Server::apply_waiting_changes(DocumentSnapshot& snapshot, analysis::EditRecorder* recorder) {
    for (;;) {
        std::optional<Message> next = next_message(false);
        if (!next) return {};
        auto* notification = std::get_if<Notification>(&*next);
        if (notification == nullptr || notification->method != "textDocument/didChange") {
            pending_messages_.push_front(std::move(*next));
            return {};
        }
        auto params = decode_params<DidChangeTextDocumentParams>(notification->params);
        if (!params) return std::unexpected(undecodable(params.error(), notification->method));
        if (params->text_document.uri.text() != snapshot.uri) {
            pending_messages_.push_front(std::move(*next));
            return {};
        }
        snapshot.version = params->text_document.version;
        for (const auto& change : params->content_changes) {
            if (auto applied = apply_content_change(snapshot, change, recorder); !applied) return applied;
        }
    }
}

void Server::settle_while_quiet() {
    const auto message_waits = [this] { return !pending_messages_.empty() || connection_.incoming->has_pending(); };
    for (;;) {
        if (run_failure_ || message_waits()) return;
        const std::vector<std::string> provisional = analyzer_.provisional_documents();
        if (provisional.empty()) return;
        if (connection_.incoming->wait_until_pending_for(quiet_before_settling)) return;
        for (const std::string& uri : provisional) {
            const std::optional<bool> changed = analyzer_.settle_document(uri, message_waits);
            if (!changed) return;
            const DocumentSnapshot* snapshot = open_document(uri);
            if (!*changed || snapshot == nullptr) continue;
            const std::size_t held_before = held_changes_;
            publish_analyzed_diagnostics(uri, snapshot->text.text(), snapshot->version, analyzer_.diagnostics(uri));
            // A client that pulls has the provisional list from its last pull.
            if (held_changes_ != held_before) request_diagnostics_pull();
        }
    }
}

}  // namespace vesk::lsp
