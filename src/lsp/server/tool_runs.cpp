// Programs run while a request is answered: the limits and the cancellation watch the toolchain
// runs them under, the -32800 answer of a request whose program was cancelled, and the
// formatter outcomes that code actions reuse.
#include <algorithm>
#include <chrono>

#include "lsp/server/server.hpp"

namespace vesk::lsp {

void Server::equip_toolchain() {
    toolchain_.limits = settings_.tool_limits;
    toolchain_.limits.interruption = &run_watch_;
}

namespace {

// How long a program already running may still take once the client has said goodbye: a quick
// one still answers a request that a client sent before "shutdown" without waiting for it.
constexpr std::chrono::seconds leaving_allowance{2};

}  // namespace

// Only a request can be cancelled; programs run for notifications (the runtime parser on a
// keystroke) end only at their limits. The client's "shutdown" and "exit", and the end of its
// input, cancel the program as well (after a short allowance), so that they are served at once
// instead of when it ends.
bool Server::RunWatch::stop_requested() {
    Server& server = server_;
    if (!server.answering_) return false;
    server.drain_cancellation_notifications();
    if (server.run_failure_) return true;  // the run is ending
    // The id stays recorded, so that a long request's own check point finds it as well.
    bool stop = server.cancelled_requests_.contains(server.answering_->id);
    if (!server.client_is_leaving()) {
        server.client_leaving_since_.reset();
    } else {
        const auto now = std::chrono::steady_clock::now();
        if (!server.client_leaving_since_) server.client_leaving_since_ = now;
        stop = stop || now - *server.client_leaving_since_ >= leaving_allowance;
    }
    if (!stop) return false;
    server.program_cancelled_ = true;
    return true;
}

bool Server::client_is_leaving() const {
    const bool leaving = std::ranges::any_of(pending_messages_, [](const Message& message) {
        if (const auto* request = std::get_if<Request>(&message)) return request->method == "shutdown";
        if (const auto* notification = std::get_if<Notification>(&message)) return notification->method == "exit";
        return false;
    });
    // The reader closes the channel at the end of input, once everything before it was taken.
    return leaving || (connection_.incoming->closed() && !connection_.incoming->has_pending());
}

Result<> Server::serve_request(Request request) {
    answering_ = Request{request.id, request.method, nullptr};
    program_cancelled_ = false;
    Result<> handled = handle_request(std::move(request));
    answering_.reset();
    program_cancelled_ = false;
    if (!handled) return handled;
    return run_state();
}

void Server::settle_cancelled_answer(Response& response) {
    if (!program_cancelled_ || !answering_ || response.id != answering_->id) return;
    cancelled_requests_.erase(response.id);
    if (response.error && response.error->code == error_code::request_cancelled) return;
    response = error_response(std::move(response.id), error_code::request_cancelled,
                              "`" + answering_->method + "` was cancelled");
}

std::expected<std::string, toolchain::ToolchainError> Server::remembered_formatting(const std::string& uri,
                                                                                   const std::string& text) {
    auto found = formatting_outcomes_.find(uri);
    if (found != formatting_outcomes_.end() && found->second.text == text) return found->second.outcome;
    auto outcome = toolchain_.format_text(text);
    // A cancelled run says nothing about the text: the next request runs the formatter again.
    if (outcome || outcome.error().kind != toolchain::ToolchainError::Kind::Cancelled) {
        formatting_outcomes_.insert_or_assign(uri, RememberedFormatting{text, outcome});
    }
    return outcome;
}

void Server::forget_document_outcomes(std::string_view uri) {
    if (auto found = formatting_outcomes_.find(uri); found != formatting_outcomes_.end()) formatting_outcomes_.erase(found);
}

}  // namespace vesk::lsp
