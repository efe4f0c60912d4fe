// JSON-RPC 2.0 messages as the server sees them: requests, notifications and responses.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "lsp/wire/error.hpp"
#include "lsp/wire/json_writer.hpp"

namespace vesk::lsp {

using json = nlohmann::json;

// A request id: a number or a string, echoed unchanged.
using RequestId = json;

struct Request {
    RequestId id;
    std::string method;
    json params;  // null when absent
};

struct Notification {
    std::string method;
    json params;  // null when absent, and unused when `params_text` is set
    // The params already written as JSON text (what the server sends): the transport frames it
    // as it is, instead of `params`.
    std::optional<JsonText> params_text{};
};

struct ResponseError {
    std::int32_t code = 0;
    std::string message;
};

// What a request handler answers: its result, or the error response the client gets instead.
// (Errors that end the run never come from a handler: only decoding and sending fail that way.)
template <typename T>
using Reply = std::expected<T, ResponseError>;

inline std::unexpected<ResponseError> refuse(std::int32_t code, std::string message) {
    return std::unexpected(ResponseError{code, std::move(message)});
}

struct Response {
    RequestId id;
    json result;  // used when `error` and `result_text` are empty; may be null
    std::optional<ResponseError> error;
    // The result already written as JSON text (large answers skip the tree): the transport frames
    // it as it is, instead of `result`.
    std::optional<JsonText> result_text;
};

using Message = std::variant<Request, Notification, Response>;

// Standard error codes.
namespace error_code {
inline constexpr std::int32_t server_not_initialized = -32002;
inline constexpr std::int32_t method_not_found = -32601;
inline constexpr std::int32_t invalid_params = -32602;
inline constexpr std::int32_t internal_error = -32603;
inline constexpr std::int32_t request_cancelled = -32800;
inline constexpr std::int32_t request_failed = -32803;
}  // namespace error_code

Response success_response(RequestId id, json result);
// A success response whose result is JSON text written by a `JsonWriter`.
Response written_response(RequestId id, JsonText result_text);
Response error_response(RequestId id, std::int32_t code, std::string message);

// The longest string a request or response id may be, in bytes; a longer one makes the message
// undecodable (real ids are numbers or short strings, and every id is kept while its request waits).
inline constexpr std::size_t max_request_id_bytes = 1024;

// Classifies a decoded JSON body; an error for anything that is not a JSON-RPC message.
Result<Message> message_from_json(json body);
// Reads a message body: JSON nested no deeper than `support::max_json_nesting`, then classified
// by `message_from_json`.
Result<Message> message_from_text(std::string_view body);
// The message as a tree; a result written as text is parsed back into one.
json message_to_json(const Message& message);

// A short readable rendering for error texts ("request `textDocument/hover` (id 3)").
std::string describe_message(const Message& message);

}  // namespace vesk::lsp
