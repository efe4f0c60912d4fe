// Programs run while a request is answered: the limits and the cancellation watch the toolchain
// runs them under, the -32800 answer of a request whose program was cancelled, and the
// formatter outcomes that code actions reuse.
#include "lsp/server/server.hpp"

namespace vesk::lsp {

void Server::equip_toolchain() {
    toolchain_.limits = settings_.tool_limits;
    toolchain_.limits.interruption = &run_watch_;
}

// Only a request can be cancelled; programs run for notifications (the runtime parser on a
// keystroke) end only at their limits.
bool Server::RunWatch::stop_requested() {
    Server& server = server_;
    if (!server.answering_) return false;
    server.drain_cancellation_notifications();
    if (server.run_failure_) return true;  // the run is ending
    // The id stays recorded, so that a long request's own check point finds it as well.
    if (!server.cancelled_requests_.contains(server.answering_->id)) return false;
    server.program_cancelled_ = true;
    return true;
}

Result<> Server::serve_request(Request request) {
    answering_ = Request{request.id, request.method, nullptr};
    program_cancelled_ = false;
    if (!cancelled_requests_.empty()) forget_stale_cancellations();
    Result<> handled = handle_request(std::move(request));
    // A cancellation that came after the request's last check point is of no use any more.
    const RequestId answered = std::move(answering_->id);
    answering_.reset();
    if (!awaits_answer(answered)) cancelled_requests_.erase(answered);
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
