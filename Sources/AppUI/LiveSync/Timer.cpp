#include "AppUI/LiveSync/Timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>

namespace tolva {
namespace {

// One pending action on its own timerfd; the descriptor is closed with the object.
class BootTimeAlarm final : public QObject {
public:
    BootTimeAlarm(int descriptor, std::function<void()> action, QObject* parent)
        : QObject(parent), descriptor_(descriptor), notifier_(descriptor, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this, action = std::move(action)] {
            std::uint64_t expirations = 0;
            [[maybe_unused]] ssize_t read = ::read(descriptor_, &expirations, sizeof expirations);
            notifier_.setEnabled(false);
            deleteLater();
            action();
        });
    }
    ~BootTimeAlarm() override { ::close(descriptor_); }

private:
    int descriptor_;
    QSocketNotifier notifier_;
};

}  // namespace

void QtTimer::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    QTimer::singleShot(delay, context_, std::move(action));
}

void ContinuousTimer::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    const int descriptor = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor < 0) {  // a kernel without boot-time timers: the monotonic clock will do
        QTimer::singleShot(delay, context_, std::move(action));
        return;
    }
    // A zero delay would disarm the timer: the shortest one fires at the next turn instead.
    const auto due = std::max(std::chrono::nanoseconds(delay), std::chrono::nanoseconds(1));
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(due).count());
    when.it_value.tv_nsec = static_cast<long>((due % std::chrono::seconds(1)).count());
    ::timerfd_settime(descriptor, 0, &when, nullptr);
    new BootTimeAlarm(descriptor, std::move(action), context_);
}

}  // namespace tolva
