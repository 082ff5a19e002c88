#pragma once
// Long work off the GUI thread, its result handed back on the GUI thread. Behind an interface so
// that tests decide when background work runs and finishes.
#include <functional>
#include <memory>

class QObject;
class QThreadPool;

namespace tolva {

class BackgroundTasks {
public:
    virtual ~BackgroundTasks() = default;
    // Runs `work` on another thread, then `done` on the GUI thread, unless `context` (a GUI-thread
    // object) was destroyed meanwhile. `work` must not touch GUI-thread state.
    virtual void run(QObject* context, std::function<void()> work, std::function<void()> done) = 0;
};

// A pool of worker threads of its own; destroying it waits for the work already started.
class ThreadPoolTasks final : public BackgroundTasks {
public:
    ThreadPoolTasks();
    ~ThreadPoolTasks() override;
    void run(QObject* context, std::function<void()> work, std::function<void()> done) override;

private:
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace tolva
