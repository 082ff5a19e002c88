/*
 * Reads CLOCK_BOOTTIME and returns it as nanoseconds, so time spent suspended keeps counting.
 */
#include "AppUI/LiveSync/MonotonicClock.h"

#include <time.h>

namespace tolva {

MonotonicClock::Instant BootTimeClock::now() const {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace tolva
