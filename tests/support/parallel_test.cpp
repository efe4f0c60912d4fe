#include "support/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vesk::support {
namespace {

TEST(Parallel, EveryItemRunsExactlyOnce) {
    struct Case {
        std::size_t count;
        std::size_t workers;
    };
    for (const Case c : {Case{0, 1}, Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{7, 3}, Case{1000, 2}, Case{3, 0}}) {
        std::vector<std::atomic<int>> runs(c.count);
        for_each_index_in_parallel(c.count, c.workers, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "item " << i << " of " << c.count << " on " << c.workers;
        }
    }
}

TEST(Parallel, AFailureStopsTheItemsNotStartedAndReachesTheCaller) {
    // One worker runs the items in order: none after the failing one starts.
    std::vector<int> ran;
    EXPECT_THROW(for_each_index_in_parallel(10, 1,
                                            [&](std::size_t i) {
                                                ran.push_back(static_cast<int>(i));
                                                if (i == 3) throw std::runtime_error("item 3");
                                            }),
                 std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));

    // Several workers: the first failure is rethrown once all have stopped, and no item starts
    // once the failure is recorded. Made observable: the failing item runs on a helper thread (the
    // calling thread's item waits for it), which ends only after it has recorded the failure (its
    // thread-local guard tells when); any item that starts meanwhile waits for that, so each other
    // worker starts at most one item after the throw, and none may start after the helper ended.
    struct HelperEnd {
        std::atomic<bool>* ended = nullptr;
        ~HelperEnd() {
            if (ended != nullptr) ended->store(true);
        }
    };
    const std::size_t workers = 4;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> thrown{false}, helper_ended{false};
    std::atomic<std::size_t> started_after_throw{0}, started_after_end{0};
    // Waits end at the latest here, whatever happens, so that a pool that does not stop fails
    // the checks below instead of hanging.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto wait_until = [&](const std::atomic<bool>& flag) {
        while (!flag.load() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    try {
        for_each_index_in_parallel(1000, workers, [&](std::size_t) {
            if (helper_ended.load()) started_after_end.fetch_add(1);
            if (thrown.load()) {
                started_after_throw.fetch_add(1);
                wait_until(helper_ended);
                return;
            }
            if (std::this_thread::get_id() == caller) {
                // Leaves the items to the helpers until one of them has failed.
                wait_until(thrown);
                return;
            }
            if (!thrown.exchange(true)) {
                thread_local HelperEnd end;
                end.ended = &helper_ended;
                throw std::runtime_error("the failing item");
            }
        });
        ADD_FAILURE() << "the failure should reach the caller";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the failing item");
    }
    EXPECT_TRUE(helper_ended.load());
    EXPECT_EQ(started_after_end.load(), 0U) << "items started after the failure was recorded";
    EXPECT_LE(started_after_throw.load(), workers - 1);
}

TEST(Parallel, ItemsRunOnceEachWhileStillBeingProduced) {
    struct Item {
        std::size_t index = 0;
        std::size_t result = 0;
    };
    for (const std::size_t workers : {1U, 3U}) {
        for (const std::size_t count : {0U, 1U, 500U}) {
            std::deque<Item> items;
            std::atomic<std::size_t> runs{0};
            std::atomic<bool> ran_before_the_end{false};
            for_each_produced_in_parallel(
                items, workers,
                [&](const auto& add) {
                    for (std::size_t i = 0; i < count; ++i) {
                        add(Item{i, 0});
                        // Give the helpers time to take the first item before the rest exist.
                        if (i == 0 && workers > 1) {
                            for (int wait = 0; wait < 1000 && runs.load() == 0; ++wait) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            }
                            ran_before_the_end = runs.load() > 0;
                        }
                    }
                },
                [&](Item& item) {
                    item.result = item.index * 2 + 1;
                    runs.fetch_add(1);
                });
            ASSERT_EQ(items.size(), count);
            EXPECT_EQ(runs.load(), count);
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(items[i].index, i);
                EXPECT_EQ(items[i].result, i * 2 + 1) << "item " << i << " on " << workers;
            }
            if (workers > 1 && count > 1) {
                EXPECT_TRUE(ran_before_the_end.load());
            }
        }
    }
}

TEST(Parallel, AFailureWhileProducingOrRunningReachesTheCaller) {
    std::deque<int> items;
    EXPECT_THROW(for_each_produced_in_parallel(
                     items, 2,
                     [](const auto& add) {
                         add(1);
                         throw std::runtime_error("walk");
                     },
                     [](int&) {}),
                 std::runtime_error);

    // One worker runs the items in order: none after the failing one starts.
    items.clear();
    std::vector<int> ran;
    EXPECT_THROW(for_each_produced_in_parallel(
                     items, 1, [](const auto& add) { for (int i = 0; i < 10; ++i) add(i); },
                     [&](int& item) {
                         ran.push_back(item);
                         if (item == 3) throw std::runtime_error("item 3");
                     }),
                 std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Parallel, WorkerCountStaysBetweenOneAndTheItems) {
    EXPECT_EQ(worker_count(0), 1U);
    EXPECT_EQ(worker_count(1), 1U);
    EXPECT_GE(worker_count(1000), 1U);
    EXPECT_LE(worker_count(2), 2U);
}

}  // namespace
}  // namespace vesk::support
