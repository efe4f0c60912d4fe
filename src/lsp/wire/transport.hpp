// The protocol connection: two hand-over channels between the main thread and the transport
// threads. Over standard input and output a reader thread frames incoming messages and a writer
// thread frames outgoing ones; tests build a connection from bare channels and play the client.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "lsp/wire/channel.hpp"
#include "lsp/wire/error.hpp"
#include "lsp/wire/message.hpp"

namespace vesk::lsp {

struct Connection {
    ChannelPtr<Message> incoming;  // client -> server; closed at end of input
    ChannelPtr<Message> outgoing;  // server -> client; closed when the server is done

    static Connection make() {
        return Connection{std::make_shared<Channel<Message>>(), std::make_shared<Channel<Message>>()};
    }
};

// The largest message body a client may send (256 MiB); a longer "Content-Length" ends the run.
inline constexpr std::size_t max_message_bytes = std::size_t{256} << 20;

// Reads "Content-Length" framed JSON-RPC messages from a file descriptor.
class FrameReader {
public:
    // `wake_fd`, when not -1, is polled beside `fd`: once readable, reading stops as at end of input.
    explicit FrameReader(int fd, int wake_fd = -1) : fd_(fd), wake_fd_(wake_fd) {}

    // The next message body; nothing at a clean end of input (between messages).
    Result<std::optional<std::string>> next_body();

private:
    // Reads more bytes into the buffer; false at end of input.
    Result<bool> fill();
    // Waits until the input is readable; false once the reader was told to stop.
    Result<bool> wait_readable();

    int fd_;
    int wake_fd_;
    std::string buffer_;
    std::size_t start_ = 0;  // first unconsumed byte of buffer_
};

std::string frame_message(const Message& message);

// The reader and writer threads of a stdio connection.
class IoThreads {
public:
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;
    ~IoThreads();

    // Starts the threads on the two descriptors and returns the server's side of the connection.
    static std::pair<Connection, std::unique_ptr<IoThreads>> start(int input_fd, int output_fd);

    // Stops the reader even if it is blocked waiting for input (used when the run ends in error).
    void stop_reading();

    // Waits for both threads; the first input/output error either of them met.
    Result<> join();

private:
    IoThreads() = default;
    void record(Error error);

    std::thread reader_, writer_;
    int wake_pipe_[2] = {-1, -1};
    std::mutex error_mutex_;
    std::optional<Error> error_;
};

}  // namespace vesk::lsp
