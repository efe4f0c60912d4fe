// A synchronous hand-over channel between two threads: `send` returns only once the receiver
// has taken the value (or the channel was closed). Either side may close it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vesk::lsp {

template <typename T>
class Channel {
public:
    // Hands `value` over; false when the channel is closed before the receiver takes it.
    bool send(T value) {
        std::unique_lock lock(mutex_);
        writable_.wait(lock, [&] { return closed_ || !slot_; });
        if (closed_) return false;
        slot_ = std::move(value);
        const auto ticket = ++sent_;
        readable_.notify_one();
        taken_.wait(lock, [&] { return closed_ || taken_count_ >= ticket; });
        return taken_count_ >= ticket;
    }

    // Blocks for the next value; nothing once the channel is closed and empty.
    std::optional<T> receive() {
        std::unique_lock lock(mutex_);
        readable_.wait(lock, [&] { return closed_ || slot_.has_value(); });
        return take(lock);
    }

    // The next value if one is being handed over right now.
    std::optional<T> try_receive() {
        std::unique_lock lock(mutex_);
        return take(lock);
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        readable_.notify_all();
        writable_.notify_all();
        taken_.notify_all();
    }

    // Blocks until a value waits to be taken (it is not taken); false once the channel is closed
    // and empty.
    bool wait_until_pending() const {
        std::unique_lock lock(mutex_);
        readable_.wait(lock, [&] { return closed_ || slot_.has_value(); });
        return slot_.has_value();
    }

    // The same for at most `timeout`: whether a value waits now.
    template <typename Rep, typename Period>
    bool wait_until_pending_for(std::chrono::duration<Rep, Period> timeout) const {
        std::unique_lock lock(mutex_);
        readable_.wait_for(lock, timeout, [&] { return closed_ || slot_.has_value(); });
        return slot_.has_value();
    }

    // Whether a value is being handed over and waits to be taken.
    bool has_pending() const {
        std::lock_guard lock(mutex_);
        return slot_.has_value();
    }

    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    std::optional<T> take(std::unique_lock<std::mutex>&) {
        if (!slot_) return std::nullopt;
        std::optional<T> value = std::move(slot_);
        slot_.reset();
        ++taken_count_;
        taken_.notify_all();
        writable_.notify_one();
        return value;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable readable_;
    std::condition_variable writable_, taken_;
    std::optional<T> slot_;
    unsigned long long sent_ = 0, taken_count_ = 0;
    bool closed_ = false;
};

template <typename T>
using ChannelPtr = std::shared_ptr<Channel<T>>;

}  // namespace vesk::lsp
