/*
 * Sends a long request's work-done progress through the server: "begin" at construction, then any
 * reports, then "end" or `cancel`, each only when the client gave a token. The id and token are
 * held by reference, so the caller's values must outlive the object.
 */
#include "lsp/server/progress.hpp"

#include "lsp/server/server.hpp"

namespace vesk::lsp {

LongRequest::LongRequest(Server& server, const RequestId& id, const std::optional<json>& token, std::string_view title,
                         std::string message, std::string_view cancelled_message)
    : server_(server), id_(id), token_(token), cancelled_message_(cancelled_message) {
    send("begin", std::string(title), std::move(message), 0);
}

void LongRequest::report(std::string message, int percentage) { send("report", std::nullopt, std::move(message), percentage); }

bool LongRequest::cancelled() { return server_.cancellation_requested(id_); }

// The progress is closed before the error is returned, so the client's progress indicator ends
// even though the answer is a failure.
std::unexpected<ResponseError> LongRequest::cancel() {
    end(std::string(cancelled_message_));
    return refuse(error_code::request_cancelled, std::string(cancelled_message_));
}

void LongRequest::end(std::string message) { send("end", std::nullopt, std::move(message), std::nullopt); }

void LongRequest::send(std::string kind, std::optional<std::string> title, std::optional<std::string> message,
                       std::optional<int> percentage) {
    if (token_) server_.send_work_done_progress(*token_, {std::move(kind), std::move(title), std::move(message), percentage});
}

}  // namespace vesk::lsp
