// Running independent items on every core: a small pool of threads that take item indices in
// turn. Items must share nothing mutable; each writes only its own result slot.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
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

}  // namespace vesk::support
