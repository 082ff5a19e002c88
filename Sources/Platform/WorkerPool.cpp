#include "Platform/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace tolva {

WorkerPool::WorkerPool(std::size_t threads) {
    threads = std::max<std::size_t>(threads, 1);
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void WorkerPool::submitFirst(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        firstQueue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty() || !firstQueue_.empty(); });
            auto& queue = firstQueue_.empty() ? queue_ : firstQueue_;
            if (queue.empty()) return;
            task = std::move(queue.front());
            queue.pop_front();
        }
        task();
    }
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0) return;
    // Helpers may start after every index is taken, even after the call returned (one called from
    // a pool's task can sit queued behind it): they share this state and never touch `work` then.
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::size_t count;
        const std::function<void(std::size_t)>* work;
        std::mutex mutex;
        std::condition_variable allDone;
        std::size_t done = 0;
    };
    const auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->work = &work;
    const auto drain = [](Shared& state) {
        std::size_t ran = 0;
        for (std::size_t i = state.next++; i < state.count; i = state.next++, ++ran) (*state.work)(i);
        if (ran == 0) return;
        std::lock_guard lock(state.mutex);
        state.done += ran;
        if (state.done == state.count) state.allDone.notify_all();
    };
    WorkerPool& pool = WorkerPool::shared();
    const std::size_t helpers = std::min(count, pool.threadCount() + 1) - 1;
    for (std::size_t h = 0; h < helpers; ++h) pool.submit([shared, drain] { drain(*shared); });
    drain(*shared);
    // Only indexes already taken are waited for, each on a thread that runs it: a helper still
    // queued is never waited for, so a pool's task may call this too.
    std::unique_lock lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
}

}  // namespace tolva
