// Framing of incoming messages: headers, bodies, and the ways input can be broken.
#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

#include "lsp/wire/transport.hpp"
#include "support/json_nesting.hpp"

namespace vesk::lsp {
namespace {

// Feeds `input` through a pipe from another thread and reads frames until end or error.
struct Outcome {
    // Bodies that were read completely, in the order they arrived.
    std::vector<std::string> bodies;
    // The message of the error that stopped reading; it is left empty when input ended cleanly.
    std::optional<std::string> error;
};

// A second thread writes in chunks of at most 4096 bytes, so a body reaches the reader split
// across reads. Without that thread, an input larger than the pipe's buffer would block before any
// reading started. Closing the write end is what ends the input.
Outcome read_all(const std::string& input) {
    int fds[2];
    // EXPECT rather than ASSERT, because fatal assertions can only be used in functions that
    // return void.
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        std::string_view rest = input;
        while (!rest.empty()) {
            ssize_t written = ::write(fds[1], rest.data(), std::min<std::size_t>(rest.size(), 4096));
            if (written <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        ::close(fds[1]);
    });
    Outcome outcome;
    FrameReader reader(fds[0]);
    for (;;) {
        // next_body yields either an error, an empty optional at a clean end of input, or a body.
        auto body = reader.next_body();
        if (!body) {
            outcome.error = body.error().message;
            break;
        }
        if (!*body) break;
        outcome.bodies.push_back(**body);
    }
    writer.join();
    ::close(fds[0]);
    return outcome;
}

// Content-Length is body.size(), a count of bytes.
std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

TEST(FrameReader, ReadsConsecutiveMessages) {
    // The third frame writes its length header name in lowercase after another header, so names
    // must match without regard to case and unknown headers must be skipped.
    auto outcome = read_all(frame("{\"a\":1}") + frame("{}") +
                            "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-length: 2\r\n\r\n[]");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.bodies, (std::vector<std::string>{"{\"a\":1}", "{}", "[]"}));
}

// 30u << 20 makes a 30 MiB body, far more than one read of the pipe. The frame after it must still
// start where the body ends.
TEST(FrameReader, ReadsLargeBodiesWhole) {
    std::string body(30u << 20, 'x');
    auto outcome = read_all(frame(body) + frame("{}"));
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(outcome.bodies.size(), 2u);
    EXPECT_EQ(outcome.bodies[0].size(), body.size());
    EXPECT_EQ(outcome.bodies[1], "{}");
}

TEST(FrameReader, BrokenInputIsAnError) {
    struct Case {
        std::string input;
        std::string message_start;
    };
    // Messages are matched by prefix, so a case can name only the start of its message, as the
    // body case with "(got 2 of" does.
    const std::vector<Case> cases = {
        {"Content-Length: 10\r\n\r\n{}", "unexpected end of input inside a message body"},
        {"Content-Length: 10\r\n", "unexpected end of input inside a message header"},
        {"Content-Length: ten\r\n\r\n", "malformed message header: invalid Content-Length"},
        {"Content-Length: -1\r\n\r\n", "malformed message header: invalid Content-Length"},
        {"Content-Length: 99999999999999999999\r\n\r\n", "malformed message header: invalid Content-Length"},
        {"Content-Length: 4000000000\r\n\r\n", "malformed message header: Content-Length"},
        // Past the limit, a bare header is refused before any body byte is awaited; at the limit
        // the body is awaited (and read as it arrives).
        {"Content-Length: " + std::to_string(max_message_bytes + 1) + "\r\n\r\n",
         "malformed message header: Content-Length " + std::to_string(max_message_bytes + 1) +
             " is larger than the limit of " + std::to_string(max_message_bytes) + " bytes"},
        {"Content-Length: " + std::to_string(max_message_bytes) + "\r\n\r\n{}",
         "unexpected end of input inside a message body (got 2 of " + std::to_string(max_message_bytes)},
        {"Content-Type: x\r\n\r\n{}", "malformed message header: missing Content-Length"},
        {"hello\r\n\r\n", "malformed message header: expected `Name: value`"},
        {std::string(100000, 'x'), "malformed message header: header section too long"},
    };
    for (const auto& test : cases) {
        auto outcome = read_all(test.input);
        // Only the first 50 bytes are printed, which keeps output short for the 100000-byte case.
        ASSERT_TRUE(outcome.error) << test.input.substr(0, 50);
        EXPECT_TRUE(outcome.error->starts_with(test.message_start)) << *outcome.error;
    }
}

// Input that ends right after a whole frame, or that is empty from the start, ends without an
// error.
TEST(FrameReader, EndOfInputBetweenMessagesIsClean) {
    auto outcome = read_all(frame("{}"));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.bodies.size(), 1u);
    EXPECT_FALSE(read_all("").error);
}

// An id with a method is a Request, a method alone is a Notification, and an id with a result or
// an error is a Response. The refused bodies are non-objects, an id alone, a method that is not a
// string, and an array id.
TEST(Messages, ClassifiesJsonRpcBodies) {
    EXPECT_TRUE(std::holds_alternative<Request>(*message_from_json({{"id", 1}, {"method", "m"}})));
    EXPECT_TRUE(std::holds_alternative<Request>(*message_from_json({{"id", "a"}, {"method", "m"}})));
    EXPECT_TRUE(std::holds_alternative<Notification>(*message_from_json({{"method", "m"}})));
    EXPECT_TRUE(std::holds_alternative<Response>(*message_from_json({{"id", 1}, {"result", nullptr}})));
    EXPECT_TRUE(std::holds_alternative<Response>(*message_from_json({{"id", 1}, {"error", {{"code", 1}, {"message", "x"}}}})));
    for (json bad : {json::array(), json(3), json({{"id", 1}}), json({{"method", 3}}), json({{"id", json::array()}, {"method", "m"}})}) {
        EXPECT_FALSE(message_from_json(bad)) << bad.dump();
    }
}

// For example, nested(2, "[", "]") gives "[[]]".
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

// Every reading of a message body goes through message_from_text: nesting past the limit is
// refused before a value is built, wherever it stands in the message.
TEST(Messages, BodiesNestedPastTheLimitAreUndecodable) {
    const std::size_t limit = support::max_json_nesting;
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"completionItem/resolve","params":)";
    struct Case {
        std::string name;
        std::string body;
        bool decodes;
    };
    // In the objects case, "{\"a\":" is 5 characters, so the replace inserts 1 right after the
    // last opening. With limit 2 that gives {"a":{"a":1}}. In the strings case, the escaped quote
    // must not end the string, so no bracket in it counts.
    const std::vector<Case> cases = {
        // The message object itself is one level.
        {"arrays at the limit", request + nested(limit - 1, "[", "]") + "}", true},
        {"arrays past the limit", request + nested(limit, "[", "]") + "}", false},
        {"objects past the limit", request + nested(limit, "{\"a\":", "}").replace(limit * 5, 0, "1") + "}", false},
        {"deep in a notification's params",
         R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":)" +
             nested(300000, "[", "]") + "}}",
         false},
        {"in a response's result", R"({"jsonrpc":"2.0","id":"vesk-1","result":)" + nested(300000, "[", "]") + "}", false},
        {"brackets inside strings do not count",
         request + "[\"" + std::string(2 * limit, '[') + "\\\"" + std::string(2 * limit, '{') + "\"]}", true},
    };
    for (const Case& test : cases) {
        Result<Message> message = message_from_text(test.body);
        EXPECT_EQ(message.has_value(), test.decodes) << test.name;
        // A refused body reports one fixed message and exactly one cause, and that cause names the
        // nesting limit.
        if (!message && !test.decodes) {
            EXPECT_EQ(message.error().message, "message body is not valid JSON") << test.name;
            ASSERT_EQ(message.error().causes.size(), 1u);
            EXPECT_NE(message.error().causes[0].find("limit of " + std::to_string(limit) + " levels"), std::string::npos)
                << test.name << ": " << message.error().causes[0];
        }
    }
}

TEST(Messages, IdsLongerThanTheLimitAreUndecodable) {
    const auto body = [](std::string_view members) { return R"({"jsonrpc":"2.0",)" + std::string(members) + "}"; };
    // An id of exactly max_request_id_bytes characters is accepted, and one more character is
    // refused. The tests below do this for both a request and a response.
    const std::string longest = '"' + std::string(max_request_id_bytes, 'x') + '"';
    const std::string longer = '"' + std::string(max_request_id_bytes + 1, 'x') + '"';
    EXPECT_TRUE(message_from_text(body(R"("method":"m","id":)" + longest)));
    EXPECT_TRUE(message_from_text(body(R"("result":null,"id":)" + longest)));
    for (const std::string& members : {R"("method":"m","id":)" + longer, R"("result":null,"id":)" + longer}) {
        Result<Message> message = message_from_text(body(members));
        ASSERT_FALSE(message);
        EXPECT_EQ(message.error().message, "invalid JSON-RPC message: an id longer than " +
                                               std::to_string(max_request_id_bytes) + " bytes");
    }
}

TEST(Messages, FramesWithByteLengths) {
    // é is two bytes, so the header must give the body's length in bytes, not in characters.
    std::string framed = frame_message(Notification{"m", {{"text", "\xC3\xA9"}}});
    auto body_start = framed.find("\r\n\r\n") + 4;
    EXPECT_EQ(framed.substr(0, body_start), "Content-Length: " + std::to_string(framed.size() - body_start) + "\r\n\r\n");
}

}  // namespace
}  // namespace vesk::lsp
