#pragma once
// A fixed set of worker threads for CPU work that can run beside the caller (parsing, fact
// extraction), and task groups that tie a batch of tasks to the lifetime of what they read.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace tolva {

class WorkerPool {
public:
    // Starts `threads` workers (at least one).
    explicit WorkerPool(std::size_t threads);
    // Runs every task already queued, then joins the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task; tasks start in submission order. A task must not wait for another task of the
    // same pool (it could wait for a worker that never comes) and must not throw.
    void submit(std::function<void()> task);
    // Queues a task ahead of every task queued by submit (in submission order among such tasks):
    // for short work that lets memory go, which must not wait behind the work that takes more.
    void submitFirst(std::function<void()> task);

    std::size_t threadCount() const { return workers_.size(); }

    // The process's pool: one worker per hardware thread, started on first use.
    static WorkerPool& shared();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::deque<std::function<void()>> firstQueue_;  // taken before queue_
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Tasks run on a pool on behalf of one owner. The destructor waits for every task of the group to
// finish, so tasks may read the owner's data by reference as long as the group is declared after
// (destroyed before) that data. Not thread-safe: one owning thread submits.
class TaskGroup {
public:
    explicit TaskGroup(WorkerPool& pool = WorkerPool::shared()) : pool_(pool) {}
    ~TaskGroup() { wait(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Runs `function` on the pool; its result, or the exception it threw, comes through the future.
    template <class Function>
    auto run(Function function) -> std::future<std::invoke_result_t<Function>> {
        return start(std::move(function), false);
    }
    // The same, queued ahead of the pool's other tasks (WorkerPool::submitFirst).
    template <class Function>
    auto runFirst(Function function) -> std::future<std::invoke_result_t<Function>> {
        return start(std::move(function), true);
    }

    // Blocks until every task submitted so far has finished.
    void wait() {
        std::unique_lock lock(state_->mutex);
        state_->idle.wait(lock, [&] { return state_->running == 0; });
    }

private:
    template <class Function>
    auto start(Function function, bool first) -> std::future<std::invoke_result_t<Function>> {
        using Result = std::invoke_result_t<Function>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(function));
        auto future = task->get_future();
        {
            std::lock_guard lock(state_->mutex);
            ++state_->running;
        }
        auto wrapped = [task, state = state_] {
            (*task)();
            std::lock_guard lock(state->mutex);
            if (--state->running == 0) state->idle.notify_all();
        };
        if (first) {
            pool_.submitFirst(std::move(wrapped));
        } else {
            pool_.submit(std::move(wrapped));
        }
        return future;
    }

    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t running = 0;
    };
    WorkerPool& pool_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Runs `work(i)` for every i in [0, count) on the shared pool and the calling thread together, each
// taking the next index not yet taken, so that uneven items still spread evenly; returns when all
// are done. `work` must not throw. Called from a pool's task, it runs them all on that thread.
void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace tolva
