#pragma once
// Delayed actions on the GUI thread, behind an interface so that tests decide when time passes.
#include <chrono>
#include <functional>

class QObject;

namespace tolva {

class Timer {
public:
    virtual ~Timer() = default;
    // Runs `action` once on the GUI thread after `delay`; never synchronously inside the call.
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

// Qt's single-shot timers. Actions still pending when `context` is destroyed never run.
class QtTimer final : public Timer {
public:
    explicit QtTimer(QObject* context) : context_(context) {}
    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override;

private:
    QObject* context_;
};

// Delays measured on the continuous clock (CLOCK_BOOTTIME, a timerfd): a delay that spans a
// suspend of the computer ends when that much time has passed, asleep or not, as the live-sync
// clock counts it. Actions still pending when `context` is destroyed never run.
class ContinuousTimer final : public Timer {
public:
    explicit ContinuousTimer(QObject* context) : context_(context) {}
    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override;

private:
    QObject* context_;
};

}  // namespace tolva
