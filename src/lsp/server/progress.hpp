// The progress of a long request ("workspace/diagnostic", "vesk.indexDocs"): "$/progress"
// begin, report and end values for the client's work-done token (nothing is sent without one),
// and the request's own cancellation, checked at its check points.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lsp/wire/message.hpp"

namespace vesk::lsp {

class Server;

class LongRequest {
public:
    // Sends "begin" with the title, the message and 0 percent.
    LongRequest(Server& server, const RequestId& id, const std::optional<json>& token, std::string_view title,
                std::string message, std::string_view cancelled_message);

    void report(std::string message, int percentage);
    // Whether the client cancelled the request (see `Server::cancellation_requested`).
    bool cancelled();
    // Closes the progress with the cancellation message; the answer is the cancellation error.
    std::unexpected<ResponseError> cancel();
    // Closes the progress with the final message.
    void end(std::string message);

private:
    void send(std::string kind, std::optional<std::string> title, std::optional<std::string> message,
              std::optional<int> percentage);

    Server& server_;
    const RequestId& id_;
    const std::optional<json>& token_;
    std::string_view cancelled_message_;
};

}  // namespace vesk::lsp
