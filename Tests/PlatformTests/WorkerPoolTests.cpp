#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
        for (int i = 0; i < 20; ++i) {
            pool.submit([&] { ++ran; });
            pool.submitFirst([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 40);
}

// The one worker is held while both kinds are queued: the tasks queued first run before every
// other, each kind in the order it was given.
TEST(WorkerPoolTests, TasksQueuedFirstRunAheadOfTheOthers) {
    WorkerPool pool(1);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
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
    pool.submit([&] { done.set_value(); });
    gate.set_value();
    done.get_future().wait();
    EXPECT_EQ(order, "XYabc");
}

// Runs `body` as a task of the shared pool and waits for it (failing after a while rather than
// hanging the suite).
void runOnSharedPool(const std::function<void()>& body) {
    std::promise<void> done;
    WorkerPool::shared().submit([&] {
        body();
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

// Every other worker is held until the call returns: the helpers it queued cannot start, and a
// call that waited for them would never return.
TEST(WorkerPoolTests, SideBySideFromAPoolTaskRunsEverythingItselfWhenNoWorkerIsFree) {
    WorkerPool& pool = WorkerPool::shared();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<std::size_t> held{0};
    for (std::size_t w = 1; w < pool.threadCount(); ++w) {
        pool.submit([&held, opened] {
            ++held;
            opened.wait();
        });
    }
    std::vector<std::thread::id> ranOn(200);
    std::thread::id caller;
    runOnSharedPool([&] {
        while (held.load() + 1 < pool.threadCount()) std::this_thread::yield();
        caller = std::this_thread::get_id();
        runSideBySide(ranOn.size(), [&](std::size_t i) { ranOn[i] = std::this_thread::get_id(); });
    });
    gate.set_value();
    for (const auto& thread : ranOn) EXPECT_EQ(thread, caller);
}

// With workers free, a pool's task is helped: the first item waits until another thread has run one.
TEST(WorkerPoolTests, SideBySideFromAPoolTaskIsHelpedByFreeWorkers) {
    std::atomic<bool> helped{false};
    runOnSharedPool([&] {
        const std::thread::id caller = std::this_thread::get_id();
        runSideBySide(64, [&](std::size_t i) {
            if (std::this_thread::get_id() != caller) helped = true;
            if (i != 0) return;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!helped && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        });
    });
    EXPECT_TRUE(helped.load());
}

}  // namespace
}  // namespace tolva
