#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "Platform/WorkerPool.h"

namespace tolva {
namespace {

TEST(WorkerPoolTests, TasksRunOnTheWorkersAndResultsComeBackInTheirFutures) {
    WorkerPool pool(3);
    TaskGroup group(pool);
    std::vector<std::future<int>> results;
    for (int i = 0; i < 100; ++i) results.push_back(group.run([i] { return i * i; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), i * i);

    auto failing = group.run([]() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(WorkerPoolTests, AGroupWaitsForItsTasksBeforeWhatTheyReadGoesAway) {
    WorkerPool pool(2);
    std::atomic<int> finished{0};
    {
        std::vector<int> data(1000, 1);
        TaskGroup group(pool);
        for (int i = 0; i < 50; ++i) {
            // Futures dropped at once: only the group keeps the tasks tied to `data`.
            group.run([&] {
                int sum = 0;
                for (int value : data) sum += value;
                if (sum == 1000) ++finished;
            });
        }
    }
    EXPECT_EQ(finished.load(), 50);
}

TEST(WorkerPoolTests, DestroyingThePoolRunsWhatWasQueued) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1);
        for (int i = 0; i < 20; ++i) pool.submit([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 20);
}

}  // namespace
}  // namespace tolva
