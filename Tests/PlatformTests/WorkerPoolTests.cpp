/*
 * Tests a fixed-size pool of worker threads and the TaskGroup that submits to it. Results and
 * exceptions come back through futures. Destroying a group waits for its tasks, and destroying the
 * pool still runs everything queued. Tasks given to submitFirst run ahead of those given to
 * submit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>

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
    // The task's exception is kept in its future and rethrown by get.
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
    // All 50 tasks must have finished before the group left scope, while data was still alive,
    // though their futures were dropped.
    EXPECT_EQ(finished.load(), 50);
}

TEST(WorkerPoolTests, DestroyingThePoolRunsWhatWasQueued) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1);
        for (int i = 0; i < 20; ++i) {
            pool.submit([&] { ++ran; });
            pool.submitFirst([&] { ++ran; });
        }
    }
    // The single worker had 40 tasks queued, and all must run before the pool's destructor
    // returns.
    EXPECT_EQ(ran.load(), 40);
}

// The one worker is held while both kinds are queued: the tasks queued first run before every
// other, each kind in the order it was given.
TEST(WorkerPoolTests, TasksQueuedFirstRunAheadOfTheOthers) {
    WorkerPool pool(1);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // This task holds the only worker until the gate opens, so every task below is queued before
    // any of them runs.
    pool.submit([opened] { opened.wait(); });
    std::mutex mutex;
    std::string order;
    const auto record = [&](char name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            order += name;
        };
    };
    pool.submit(record('a'));
    pool.submit(record('b'));
    pool.submitFirst(record('X'));
    pool.submit(record('c'));
    pool.submitFirst(record('Y'));
    std::promise<void> done;
    // Queued last with submit, this runs after all the others, so once it fires the order string
    // is complete.
    pool.submit([&] { done.set_value(); });
    gate.set_value();
    done.get_future().wait();
    // X stays ahead of Y, so tasks given to submitFirst keep the order they were given in, not the
    // reverse.
    EXPECT_EQ(order, "XYabc");
}

}  // namespace
}  // namespace tolva
