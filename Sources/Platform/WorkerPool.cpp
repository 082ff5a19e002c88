/*
 * Runs queued tasks on a fixed set of threads that share one mutex, one condition variable and two
 * queues. Submitters append under the lock and wake one worker, and each worker takes from
 * firstQueue_ before queue_. Shutdown sets a flag and wakes every worker. runSideBySide splits an
 * index range between TaskGroup helpers and the calling thread, all taking indices from one shared
 * counter.
 */
#include "Platform/WorkerPool.h"

#include <algorithm>
#include <atomic>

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

namespace {
thread_local bool onPoolWorker = false;  // the thread is a worker of some pool
}  // namespace

void WorkerPool::work() {
    onPoolWorker = true;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty() || !firstQueue_.empty(); });
            // Even with stopping_ set, a worker keeps taking tasks; only when both queues are
            // empty does the chosen queue come up empty and the worker return.
            auto& queue = firstQueue_.empty() ? queue_ : firstQueue_;
            if (queue.empty()) return;
            task = std::move(queue.front());
            queue.pop_front();
        }
        task();
    }
}

WorkerPool& WorkerPool::shared() {
    // hardware_concurrency may report 0, so the shared pool has at least two workers.
    static WorkerPool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    // A pool's task that waited here for other tasks could wait for workers that never come free.
    const std::size_t helpers =
        onPoolWorker ? 0 : std::min(count, WorkerPool::shared().threadCount() + 1) - (count > 0);
    // The caller drains too, so there is one helper fewer than drainers: count 10 with 8 workers
    // gives min(10, 9) − 1 = 8 helpers, and count 0 gives none. wait keeps next and work in scope
    // until every helper returns.
    TaskGroup group;
    for (std::size_t h = 0; h < helpers; ++h) group.run(drain);
    drain();
    group.wait();
}

}  // namespace tolva
