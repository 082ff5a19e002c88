#pragma once
// A monotonic clock that keeps counting while the computer sleeps (CLOCK_BOOTTIME), so intervals
// measured across a suspend are not cut short; behind an interface so tests set the time.
#include <chrono>

namespace tolva {

class MonotonicClock {
public:
    using Instant = std::chrono::nanoseconds;  // since an arbitrary start (boot)
    virtual ~MonotonicClock() = default;
    virtual Instant now() const = 0;
};

class BootTimeClock final : public MonotonicClock {
public:
    Instant now() const override;
};

}  // namespace tolva
