/*
 * Carries JSON-RPC messages over file descriptors, each framed as a Content-Length header followed
 * by that many body bytes. FrameReader keeps unconsumed input in a buffer with a start offset,
 * parses header lines up to a blank line, then reads exactly the announced body; a wake pipe lets
 * another thread cut short any wait for input. Outgoing messages become a header-plus-text piece,
 * an optional pre-rendered text spliced in without copying, and a closing brace, written together
 * with writev. IoThreads runs one reader thread feeding the connection's incoming channel and one
 * writer thread draining its outgoing channel, keeping the first error for join to report.
 */
#include "lsp/wire/transport.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "lsp/wire/json_writer.hpp"

namespace vesk::lsp {

namespace {

// Anything larger is refused rather than allocated.
constexpr std::size_t max_body_bytes = std::size_t{1} << 30;
// Checked only while no newline has been found, so it limits the bytes of an unfinished header
// section.
constexpr std::size_t max_header_bytes = 64 * 1024;

// Besides blanks at both ends, a trailing CR is dropped, so a value keeps no line terminator.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Folds only ASCII letters, so "content-length" matches "Content-Length" and other bytes must be
// equal.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string os_error(int code) { return std::strerror(code); }

// Writes the pieces one after another, as one frame.
bool write_all(int fd, std::span<const std::string_view> pieces, int& error) {
    // Empty pieces are dropped so that an empty frame part never becomes a zero-length iovec.
    std::vector<iovec> left;
    for (std::string_view piece : pieces) {
        if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    std::size_t first = 0;
    while (first < left.size()) {
        // One writev call takes at most IOV_MAX entries; the rest go in later rounds of the loop.
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t written = ::writev(fd, left.data() + first, count);
        if (written < 0) {
            // An interrupted call changed nothing, so it is retried with the same entries.
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        // Skip entries written in full, then move into a partly written one: with pieces of 10 and
        // 5 bytes and 12 written, the first is dropped and the second starts 2 bytes in with 3
        // left.
        auto done = static_cast<std::size_t>(written);
        while (first < left.size() && done >= left[first].iov_len) done -= left[first++].iov_len;
        if (done > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
    return true;
}

// Compact output with no ASCII escaping; invalid UTF-8 is replaced instead of making dump throw.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A message's frame in pieces sent one after another: the header and the message's members up to
// its result (or a notification's params), a result written as text in place (never copied), and
// the closing brace. Members go in name order, as a tree prints them, so that both ways give the
// same bytes.
struct FramePieces {
    // Holds the header followed by the body text written so far.
    std::string head;
    std::string_view result_text;
    std::string_view tail;

    // With no spliced text, the last two views are empty and write_all skips them.
    std::array<std::string_view, 3> all() const { return {head, result_text, tail}; }
};

// Key order per kind is id, jsonrpc, method, params for requests; jsonrpc, method, params for
// notifications; error, id, jsonrpc, result for responses.
FramePieces frame_pieces(const Message& message) {
    JsonWriter body;
    std::optional<std::string_view> result_text;
    body.begin_object();
    if (const auto* request = std::get_if<Request>(&message)) {
        body.key("id");
        body.raw_value(dumped(request->id));
        write_member(body, "jsonrpc", "2.0");
        write_member(body, "method", request->method);
        if (!request->params.is_null()) {
            body.key("params");
            body.raw_value(dumped(request->params));
        }
    } else if (const auto* notification = std::get_if<Notification>(&message)) {
        write_member(body, "jsonrpc", "2.0");
        write_member(body, "method", notification->method);
        if (notification->params_text) {
            body.key("params");
            result_text = notification->params_text->view();
        } else if (!notification->params.is_null()) {
            body.key("params");
            body.raw_value(dumped(notification->params));
        }
    } else {
        const auto& response = std::get<Response>(message);
        if (response.error) {
            body.key("error");
            body.begin_object();
            write_member(body, "code", response.error->code);
            write_member(body, "message", response.error->message);
            body.end_object();
        }
        body.key("id");
        body.raw_value(dumped(response.id));
        write_member(body, "jsonrpc", "2.0");
        if (!response.error) {
            body.key("result");
            if (response.result_text) {
                result_text = response.result_text->view();
            } else {
                body.raw_value(dumped(response.result));
            }
        }
    }
    // When text is spliced, the object stays open here and the tail supplies its closing brace.
    if (!result_text) body.end_object();
    const std::string_view text = body.text();
    // The extra 1 counts that brace: 40 bytes of writer text plus 100 bytes of result gives
    // Content-Length 141.
    const std::size_t length = text.size() + (result_text ? result_text->size() + 1 : 0);
    std::string head = "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    head += text;
    if (!result_text) return {std::move(head), {}, {}};
    return {std::move(head), *result_text, "}"};
}

}  // namespace

// True when fd_ has input or hung up, or when no wake pipe exists; false once the wake pipe has
// activity; the wait has no timeout.
Result<bool> FrameReader::wait_readable() {
    if (wake_fd_ < 0) return true;
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) >= 0) return fds[1].revents == 0;
        if (errno != EINTR) return fail("could not wait for input: " + os_error(errno));
    }
}

// True after appending new bytes, false on end of input or a wake, an error if read fails.
Result<bool> FrameReader::fill() {
    // Compact consumed bytes away before growing, so long sessions do not keep every message.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    for (;;) {
        auto readable = wait_readable();
        if (!readable || !*readable) return readable;
        char chunk[64 * 1024];
        ssize_t count = ::read(fd_, chunk, sizeof chunk);
        if (count < 0) {
            // EAGAIN goes back to poll, which waits until input arrives.
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail("could not read from standard input: " + os_error(errno));
        }
        if (count == 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(count));
        return true;
    }
}

// Returns a body, an empty optional on a clean end of input or a wake, or an error for bad or
// cut-off framing.
Result<std::optional<std::string>> FrameReader::next_body() {
    // Header section: lines up to an empty line. CR LF is the protocol's terminator; a bare LF is
    // accepted too.
    std::optional<std::size_t> content_length;
    // Where the newline search resumes, so bytes already searched are not searched again.
    std::size_t scanned = start_;
    for (;;) {
        std::size_t newline = buffer_.find('\n', scanned);
        if (newline == std::string::npos) {
            if (buffer_.size() - start_ > max_header_bytes) return fail("malformed message header: header section too long");
            scanned = buffer_.size();
            auto more = fill();
            if (!more) return std::unexpected(more.error());
            if (!*more) {
                // A clean end needs no pending bytes and no header line seen yet; a fill stopped
                // by a wake also ends up here.
                if (buffer_.size() == start_ && !content_length) return std::optional<std::string>{};
                return fail("unexpected end of input inside a message header");
            }
            // `fill` may have compacted the buffer; rescan the unfinished line.
            scanned = start_;
            continue;
        }
        std::string_view line(buffer_.data() + start_, newline - start_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Consume the line now so that the next search starts after it.
        start_ = newline + 1;
        scanned = start_;
        if (line.empty()) {
            if (!content_length) return fail("malformed message header: missing Content-Length");
            break;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            return fail("malformed message header: expected `Name: value`, got `" + std::string(line.substr(0, 200)) + "`");
        }
        auto name = trim(line.substr(0, colon));
        auto value = trim(line.substr(colon + 1));
        // Other headers are ignored, and a repeated Content-Length replaces the earlier one.
        if (equals_ignoring_case(name, "Content-Length")) {
            std::size_t length = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            // Rejects an empty value, a sign, overflow and trailing text such as "12abc".
            if (ec != std::errc{} || end != value.data() + value.size() || value.empty()) {
                return fail("malformed message header: invalid Content-Length `" + std::string(value.substr(0, 100)) + "`");
            }
            if (length > max_body_bytes) return fail("malformed message header: Content-Length " + std::string(value) + " is too large");
            content_length = length;
        }
    }

    // Body: copied once into its own string, then read straight into place.
    std::size_t length = *content_length;
    std::string body;
    // Bytes already buffered are copied first: with length 100 and 30 buffered, 30 are copied and
    // 70 are read straight into the body.
    std::size_t buffered = std::min(length, buffer_.size() - start_);
    body.resize(length);
    std::memcpy(body.data(), buffer_.data() + start_, buffered);
    start_ += buffered;
    // A fully consumed buffer is reset so that the next fill starts from an empty string.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    std::size_t have = buffered;
    while (have < length) {
        auto readable = wait_readable();
        if (!readable) return std::unexpected(readable.error());
        // A wake in the middle of a body ends reading the same way as end of input.
        if (!*readable) return std::optional<std::string>{};
        ssize_t count = ::read(fd_, body.data() + have, length - have);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail("could not read from standard input: " + os_error(errno));
        }
        if (count == 0) {
            return fail("unexpected end of input inside a message body (got " + std::to_string(have) + " of " +
                        std::to_string(length) + " bytes)");
        }
        have += static_cast<std::size_t>(count);
    }
    return std::optional<std::string>{std::move(body)};
}

// Joins the same pieces the writer thread sends, so both give identical bytes.
std::string frame_message(const Message& message) {
    const FramePieces pieces = frame_pieces(message);
    std::string framed;
    framed.reserve(pieces.head.size() + pieces.result_text.size() + pieces.tail.size());
    for (std::string_view piece : pieces.all()) framed += piece;
    return framed;
}

// Waking the reader first lets its join return; the writer's join waits for its receive loop to
// end.
IoThreads::~IoThreads() {
    stop_reading();
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    for (int fd : wake_pipe_) {
        if (fd >= 0) ::close(fd);
    }
}

// Only the first error is kept; later ones, often caused by it, are dropped.
void IoThreads::record(Error error) {
    std::lock_guard lock(error_mutex_);
    if (!error_) error_ = std::move(error);
}

// The byte is never read back, so the wake pipe stays readable and every later wait returns at
// once; a failed write is ignored.
void IoThreads::stop_reading() {
    if (wake_pipe_[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] auto ignored = ::write(wake_pipe_[1], &byte, 1);
    }
}

std::pair<Connection, std::unique_ptr<IoThreads>> IoThreads::start(int input_fd, int output_fd) {
    Connection connection = Connection::make();
    std::unique_ptr<IoThreads> threads(new IoThreads());
    // Without the pipe both ends are -1, so the reader waits with a plain blocking read and cannot
    // be woken.
    if (::pipe2(threads->wake_pipe_, O_CLOEXEC) != 0) {
        threads->wake_pipe_[0] = threads->wake_pipe_[1] = -1;
    }
    IoThreads* self = threads.get();

    // The loop ends on an error, end of input, a closed incoming channel or an exit notification,
    // and closing incoming afterwards tells the receiving side that no more messages come.
    self->reader_ = std::thread([self, input_fd, incoming = connection.incoming] {
        FrameReader reader(input_fd, self->wake_pipe_[0]);
        for (;;) {
            auto body = reader.next_body();
            if (!body) {
                self->record(body.error());
                break;
            }
            if (!*body) break;  // end of input
            json value;
            try {
                value = json::parse(**body);
            } catch (const json::exception& error) {
                self->record(Error("message body is not valid JSON", error.what()));
                break;
            }
            auto message = message_from_json(std::move(value));
            if (!message) {
                self->record(message.error());
                break;
            }
            // Checked before the message is moved into the channel, which would leave it
            // unreadable here.
            bool is_exit = std::holds_alternative<Notification>(*message) &&
                           std::get<Notification>(*message).method == "exit";
            if (!incoming->send(std::move(*message))) break;  // the main thread has gone
            if (is_exit) break;
        }
        incoming->close();
    });

#if defined(F_SETPIPE_SZ)
    // A larger pipe (when the output is one) takes a long answer in fewer rounds of waking the
    // reader; where it cannot grow it stays as it is.
    ::fcntl(output_fd, F_SETPIPE_SZ, 1 << 20);
#endif
    // Frames each outgoing message and writes it whole before taking the next one.
    self->writer_ = std::thread([self, output_fd, outgoing = connection.outgoing] {
        while (auto message = outgoing->receive()) {
            int error = 0;
            const FramePieces pieces = frame_pieces(*message);
            if (!write_all(output_fd, pieces.all(), error)) {
                self->record(Error("could not write to standard output: " + os_error(error)));
                outgoing->close();
                // Nobody reads the answers: the run ends now, not at the client's next message.
                self->stop_reading();
                // Keep draining so that a sender never waits on a writer that has stopped.
                while (outgoing->try_receive()) {
                }
                return;
            }
        }
    });
    return {std::move(connection), std::move(threads)};
}

// Waits for both threads, then returns the first recorded error, if any.
Result<> IoThreads::join() {
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(error_mutex_);
    if (error_) return std::unexpected(*error_);
    return {};
}

}  // namespace vesk::lsp
