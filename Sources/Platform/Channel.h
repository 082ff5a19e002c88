#pragma once
// A single-consumer channel between threads: a producer sends values and then finishes it,
// normally or with an error; the consumer receives them in order. Unbounded: producers never block.
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace tolva {

template <class T>
class Channel {
public:
    // Adds a value; ignored once the channel has finished.
    void send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            queue_.push_back(std::move(value));
        }
        ready_.notify_one();
    }

    // Ends the channel after the values already sent.
    void finish() { end(nullptr); }
    // Ends the channel with an error, delivered after the values already sent.
    void fail(std::exception_ptr error) { end(std::move(error)); }

    // The next value; absent once the channel has ended normally. Rethrows the error of a failed
    // channel once every earlier value has been received. Blocks while nothing is ready.
    std::optional<T> receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || finished_; });
        if (!queue_.empty()) {
            T value = std::move(queue_.front());
            queue_.pop_front();
            return value;
        }
        if (error_) std::rethrow_exception(error_);
        return std::nullopt;
    }

    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    void end(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            finished_ = true;
            error_ = std::move(error);
        }
        ready_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> queue_;
    bool finished_ = false;
    std::exception_ptr error_;
};

}  // namespace tolva
