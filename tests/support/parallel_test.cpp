#include "support/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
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

    // Several workers: the first failure is rethrown once all have stopped.
    std::atomic<std::size_t> started{0};
    try {
        for_each_index_in_parallel(100000, 4, [&](std::size_t i) {
            started.fetch_add(1);
            if (i == 10) throw std::runtime_error("item 10");
        });
        ADD_FAILURE() << "the failure should reach the caller";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "item 10");
    }
    EXPECT_LT(started.load(), 100000U);
}

TEST(Parallel, WorkerCountStaysBetweenOneAndTheItems) {
    EXPECT_EQ(worker_count(0), 1U);
    EXPECT_EQ(worker_count(1), 1U);
    EXPECT_GE(worker_count(1000), 1U);
    EXPECT_LE(worker_count(2), 2U);
}

}  // namespace
}  // namespace vesk::support
