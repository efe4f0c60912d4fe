// Running independent items on every core: a small pool of threads that take item indices in
// turn. Items must share nothing mutable; each writes only its own result slot.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk::support {

// The threads worth starting for `items` items: one per hardware thread, at most one per item,
// at least one.
inline std::size_t worker_count(std::size_t items) {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(items, 1, cores);
}

// Calls `run(i)` once for every i in [0, count), on `workers` threads (the calling thread is one
// of them). When a call throws, the items not yet started are skipped and the first exception is
// rethrown on the calling thread once every thread has stopped.
template <typename Run>
void for_each_index_in_parallel(std::size_t count, std::size_t workers, Run&& run) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) return;
            try {
                run(index);
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1));
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(workers - 1);
        for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(work);
        work();
    }  // joins the helpers
    if (failure) std::rethrow_exception(failure);
}

// Calls `run(item)` on `workers` threads for every item `produce(add)` hands to `add`, while it
// is still producing: the helper threads start at once and take the items in the order they
// were added; the calling thread produces, then works too. `items` holds every item added (in
// that order) and lets `run` fill each in place; an item is never moved once added. When
// `produce` or a call of `run` throws, the items not yet started are skipped and the first
// exception is rethrown on the calling thread once every thread has stopped.
template <typename Item, typename Produce, typename Run>
void for_each_produced_in_parallel(std::deque<Item>& items, std::size_t workers, Produce&& produce, Run&& run) {
    std::mutex mutex;
    std::condition_variable ready;
    std::size_t next = 0;
    bool produced = false;
    bool failed = false;
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr error) {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::move(error);
        failed = true;
        ready.notify_all();
    };
    // The next item to run, or none once everything is produced and taken.
    const auto take = [&]() -> Item* {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return failed || next < items.size() || produced; });
        if (failed || next >= items.size()) return nullptr;
        return &items[next++];
    };
    const auto work = [&] {
        while (Item* item = take()) {
            try {
                run(*item);
            } catch (...) {
                fail(std::current_exception());
            }
        }
    };
    const auto add = [&](Item item) {
        const std::lock_guard lock(mutex);
        items.push_back(std::move(item));
        ready.notify_one();
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(workers > 1 ? workers - 1 : 0);
        for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(work);
        try {
            produce(add);
        } catch (...) {
            fail(std::current_exception());
        }
        {
            const std::lock_guard lock(mutex);
            produced = true;
            ready.notify_all();
        }
        work();
    }  // joins the helpers
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vesk::support
