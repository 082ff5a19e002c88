#include "AppUI/Timer.h"

#include <QTimer>

namespace tolva {

void QtTimer::schedule(std::chrono::milliseconds delay, std::function<void()> action) {
    QTimer::singleShot(delay, context_, std::move(action));
}

}  // namespace tolva
