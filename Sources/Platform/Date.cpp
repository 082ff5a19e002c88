/*
 * Reads the system wall clock as seconds since the Unix epoch in a double, and hands out one
 * shared SystemClock.
 */
#include "Platform/Date.h"

#include <chrono>

namespace tolva {

Date SystemClock::now() const { return currentDate(); }

Date currentDate() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<const Clock> systemClock() {
    // Built once, on first call, then shared by every caller.
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

}  // namespace tolva
