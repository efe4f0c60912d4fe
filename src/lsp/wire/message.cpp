/*
 * Turns JSON-RPC bodies into the Message variant and back. Text enters through message_from_text,
 * which checks nesting depth on the raw bytes, parses, and hands the tree to message_from_json.
 * That function classifies by which of "method" and "id" are present: method with id is a Request,
 * method alone a Notification, and id alone a Response. message_to_json goes the other way, always
 * adding "jsonrpc": "2.0" and parsing back any params or result held as written text.
 */
#include "lsp/wire/message.hpp"

#include "support/json_nesting.hpp"

namespace vesk::lsp {

Response success_response(RequestId id, json result) {
    return Response{std::move(id), std::move(result), std::nullopt, std::nullopt};
}

// The tree result stays null; message_to_json checks result_text before result, so the text is
// what gets sent.
Response written_response(RequestId id, JsonText result_text) {
    return Response{std::move(id), nullptr, std::nullopt, std::move(result_text)};
}

Response error_response(RequestId id, std::int32_t code, std::string message) {
    return Response{std::move(id), nullptr, ResponseError{code, std::move(message)}, std::nullopt};
}

namespace {

// Floats, booleans, null, arrays and objects all fail, so {"id": 1.5} is refused.
bool valid_id(const json& id) { return id.is_number_integer() || id.is_number_unsigned() || id.is_string(); }

// Counts bytes, and only for strings, so a numeric id is never too long; with the limit of 1024, a
// 1025-byte string id fails.
bool overlong_id(const json& id) { return id.is_string() && id.get_ref<const std::string&>().size() > max_request_id_bytes; }

std::string overlong_id_message() {
    return "invalid JSON-RPC message: an id longer than " + std::to_string(max_request_id_bytes) + " bytes";
}

}  // namespace

Result<Message> message_from_text(std::string_view body) {
    // The depth check runs on the text before json::parse, so an over-deep body is refused without
    // ever being built into a tree.
    if (support::json_nesting_exceeds(body)) {
        return std::unexpected(Error("message body is not valid JSON",
                                     "arrays and objects nest deeper than the limit of " +
                                         std::to_string(support::max_json_nesting) + " levels"));
    }
    json value;
    try {
        value = json::parse(body);
    } catch (const json::exception& error) {
        return std::unexpected(Error("message body is not valid JSON", error.what()));
    }
    return message_from_json(std::move(value));
}

Result<Message> message_from_json(json body) {
    if (!body.is_object()) return fail("invalid JSON-RPC message: expected an object, got " + std::string(body.type_name()));
    auto method = body.find("method");
    auto id = body.find("id");
    json params = nullptr;
    // Absent params stay null, which message_to_json reads as "leave the member out".
    if (auto found = body.find("params"); found != body.end()) params = std::move(*found);

    if (method != body.end()) {
        if (!method->is_string()) return fail("invalid JSON-RPC message: \"method\" is not a string");
        std::string name = method->get<std::string>();
        // Only an absent id makes a notification: {"method":"x","id":null} reaches valid_id, which
        // refuses null, and fails as a bad request id.
        if (id == body.end()) return Notification{std::move(name), std::move(params), std::nullopt};
        if (!valid_id(*id)) return fail("invalid JSON-RPC message: request id must be a number or a string");
        if (overlong_id(*id)) return fail(overlong_id_message());
        return Request{std::move(*id), std::move(name), std::move(params)};
    }
    if (id == body.end()) return fail("invalid JSON-RPC message: neither a request, a notification nor a response");
    // A response, unlike a request, may carry a null id; overlong_id is false for null.
    if (!id->is_null() && !valid_id(*id)) return fail("invalid JSON-RPC message: response id must be a number or a string");
    if (overlong_id(*id)) return fail(overlong_id_message());
    Response response{std::move(*id), nullptr, std::nullopt, std::nullopt};
    // A non-null "error" wins over "result", so a body with both reads as an error, while "error":
    // null falls through to the result.
    if (auto error = body.find("error"); error != body.end() && !error->is_null()) {
        if (!error->is_object()) return fail("invalid JSON-RPC message: \"error\" is not an object");
        auto code = error->find("code");
        auto text = error->find("message");
        if (code == error->end() || !code->is_number_integer() || text == error->end() || !text->is_string()) {
            return fail("invalid JSON-RPC message: a response error needs an integer code and a message");
        }
        response.error = ResponseError{code->get<std::int32_t>(), text->get<std::string>()};
    } else if (auto result = body.find("result"); result != body.end()) {
        // A present result is kept even when null, so {"id":1,"result":null} is a success with a
        // null result.
        response.result = std::move(*result);
    } else {
        return fail("invalid JSON-RPC message: a response needs a result or an error");
    }
    return response;
}

json message_to_json(const Message& message) {
    json out = {{"jsonrpc", "2.0"}};
    if (const auto* request = std::get_if<Request>(&message)) {
        out["id"] = request->id;
        out["method"] = request->method;
        if (!request->params.is_null()) out["params"] = request->params;
    } else if (const auto* notification = std::get_if<Notification>(&message)) {
        out["method"] = notification->method;
        if (notification->params_text) {
            out["params"] = json::parse(notification->params_text->view());
        } else if (!notification->params.is_null()) {
            out["params"] = notification->params;
        }
    } else {
        const auto& response = std::get<Response>(message);
        out["id"] = response.id;
        // Error is checked first, then result_text, then the tree, so a success with a null result
        // still writes "result": null.
        if (response.error) {
            out["error"] = {{"code", response.error->code}, {"message", response.error->message}};
        } else if (response.result_text) {
            out["result"] = json::parse(response.result_text->view());
        } else {
            out["result"] = response.result;
        }
    }
    return out;
}

std::string describe_message(const Message& message) {
    if (const auto* request = std::get_if<Request>(&message)) {
        // The id is dumped as JSON, so a string id keeps its quotes, as in (id "a7"), while a
        // numeric one reads (id 3).
        return "request `" + request->method + "` (id " + request->id.dump() + ")";
    }
    if (const auto* notification = std::get_if<Notification>(&message)) {
        return "notification `" + notification->method + "`";
    }
    return "response (id " + std::get<Response>(message).id.dump() + ")";
}

}  // namespace vesk::lsp
