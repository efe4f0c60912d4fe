// A scripted client that drives a server in-process over bare channels, the way an editor does:
// one thread sends, another takes everything the server sends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lsp/server/server.hpp"
#include "lsp/wire/transport.hpp"

namespace vesk::lsp::testing {

class TestClient {
public:
    TestClient() : connection_(Connection::make()) {
        server_ = std::thread([this] { result_ = serve(connection_); });
        collector_ = std::thread([this] {
            // Only this thread takes from the outgoing channel, so a message found waiting is
            // still there once a hold is released.
            while (connection_.outgoing->wait_until_pending()) {
                {
                    std::unique_lock lock(mutex_);
                    holding_ = still_taken_ == 0;
                    released_.wait(lock, [this] { return still_taken_ != 0; });
                    holding_ = false;
                }
                auto message = connection_.outgoing->try_receive();
                if (!message) break;
                std::lock_guard lock(mutex_);
                if (keep_written_) written_.push_back(frame_message(*message));
                inbox_.push_back(message_to_json(*message));
                if (still_taken_ > 0) --still_taken_;
                arrived_.notify_all();
            }
            std::lock_guard lock(mutex_);
            server_done_ = true;
            arrived_.notify_all();
        });
    }
    ~TestClient() { finish(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // Sends a request and waits for its response; what arrived before it stays in the inbox.
    json request(const std::string& method, json params = nullptr) {
        json id = start_request(method, std::move(params));
        if (id.is_null()) {
            ADD_FAILURE() << "the server did not take the request " << method;
            return nullptr;
        }
        return response(id, method);
    }

    // Sends a request and returns its id without waiting; null when the server did not take it.
    json start_request(const std::string& method, json params = nullptr) {
        json id = next_id_++;
        if (!connection_.incoming->send(Request{id, method, std::move(params)})) return nullptr;
        return id;
    }

    // Waits for the response to the request with that id and takes it from the inbox.
    json response(const json& id, const std::string& method = "the request") {
        std::unique_lock lock(mutex_);
        for (;;) {
            for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
                if (!it->contains("method") && it->contains("id") && (*it)["id"] == id) {
                    json response = std::move(*it);
                    inbox_.erase(it);
                    return response;
                }
            }
            if (server_done_) {
                ADD_FAILURE() << "the server ended before answering " << method;
                return nullptr;
            }
            if (arrived_.wait_for(lock, std::chrono::seconds(30)) == std::cv_status::timeout) {
                ADD_FAILURE() << "no response to " << method << " within 30 s";
                return nullptr;
            }
        }
    }

    // Sends a request without waiting for an answer.
    bool send_request(const std::string& method, json params = nullptr) {
        return connection_.incoming->send(Request{next_id_++, method, std::move(params)});
    }

    bool notify(const std::string& method, json params = nullptr) {
        return connection_.incoming->send(Notification{method, std::move(params)});
    }

    // Waits until everything sent so far has been handled: the server handles messages in order,
    // so once a request without side effects is answered, all before it are done.
    void sync() { request("textDocument/foldingRange", {{"textDocument", {{"uri", "file:///never-opened.vks"}}}}); }

    // The initialize handshake; returns the initialize response.
    json initialize(json params = {{"capabilities", json::object()}}) {
        json response = request("initialize", std::move(params));
        notify("initialized", json::object());
        return response;
    }

    // Every "textDocument/publishDiagnostics" params received so far, in order; forgets them.
    std::vector<json> take_published() {
        std::lock_guard lock(mutex_);
        std::vector<json> published, rest;
        for (auto& body : inbox_) {
            if (body.value("method", "") == "textDocument/publishDiagnostics") {
                published.push_back(body["params"]);
            } else {
                rest.push_back(std::move(body));
            }
        }
        inbox_ = std::move(rest);
        return published;
    }

    // Waits for the next "textDocument/publishDiagnostics" and takes its params; null when the
    // server ended first or nothing came within 30 s.
    json next_published() {
        std::unique_lock lock(mutex_);
        for (;;) {
            for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
                if (it->value("method", "") == "textDocument/publishDiagnostics") {
                    json params = std::move((*it)["params"]);
                    inbox_.erase(it);
                    return params;
                }
            }
            if (server_done_) return nullptr;
            if (arrived_.wait_for(lock, std::chrono::seconds(30)) == std::cv_status::timeout) {
                ADD_FAILURE() << "nothing published within 30 s";
                return nullptr;
            }
        }
    }

    // Takes `count` more of the messages the server sends and then holds the next one, so that
    // the server blocks on that send; `release` lets it go on. Together with `wait_until_server_
    // blocks` and `send_while_server_blocks` a test can place a message at an exact point of a
    // long request.
    void hold_after(int count) {
        std::lock_guard lock(mutex_);
        still_taken_ = count;
    }
    void release() {
        std::lock_guard lock(mutex_);
        still_taken_ = -1;
        released_.notify_all();
    }

    // Waits until the server is blocked on a message that a hold keeps back; false after 30 s.
    bool wait_until_server_blocks() {
        return wait_for([this] {
            std::lock_guard lock(mutex_);
            return holding_;
        });
    }

    // Offers a message from another thread and returns once the server could take it; the
    // returned thread ends when it has.
    std::thread send_while_server_blocks(Message message) {
        std::thread sender([this, message = std::move(message)]() mutable { connection_.incoming->send(std::move(message)); });
        EXPECT_TRUE(wait_for([this] { return connection_.incoming->has_pending(); })) << "the message was never offered";
        return sender;
    }

    // Waits until `count` messages have arrived in the inbox; false after 30 s.
    bool wait_for_inbox(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return inbox_.size() >= count || server_done_; }) &&
               inbox_.size() >= count;
    }

    std::vector<json> inbox() {
        std::lock_guard lock(mutex_);
        return inbox_;
    }

    // From now on, also keeps every message as the bytes the server writes for it (members in
    // the order written, which the parsed inbox does not show).
    void keep_written() {
        std::lock_guard lock(mutex_);
        keep_written_ = true;
    }
    std::vector<std::string> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

    // Ends the input and waits for the server to finish.
    Result<> finish() {
        release();
        connection_.incoming->close();
        return wait();
    }

    // Waits for the server to end on its own (after "exit" or an error).
    Result<> wait() {
        if (server_.joinable()) server_.join();
        if (collector_.joinable()) collector_.join();
        return result_;
    }

private:
    template <typename Condition>
    static bool wait_for(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    Connection connection_;
    std::thread server_, collector_;
    Result<> result_;
    std::mutex mutex_;
    std::condition_variable arrived_, released_;
    int still_taken_ = -1;  // messages taken before holding; -1 for no hold
    bool holding_ = false;  // a message waits that the hold keeps back
    std::vector<json> inbox_;
    bool keep_written_ = false;
    std::vector<std::string> written_;
    bool server_done_ = false;
    int next_id_ = 1;
};

}  // namespace vesk::lsp::testing
