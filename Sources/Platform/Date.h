#pragma once
// Dates are seconds since 1970-01-01T00:00:00Z as 64-bit floats, as the library stores them.
// The clock reaches code through a small interface so tests can fix "now".
#include <memory>

namespace tolva {

using Date = double;

// Year 1 (0001-01-01T00:00:00Z in the Julian-before-1582 Gregorian calendar), the date a missing
// date falls back to in several places.
inline constexpr Date kDistantPast = -62135769600.0;
// 4001-01-01T00:00:00Z.
inline constexpr Date kDistantFuture = 64092211200.0;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

// Wall-clock time of the system.
class SystemClock final : public Clock {
public:
    Date now() const override;
};

// A clock that says what it was told; for tests.
class FixedClock final : public Clock {
public:
    explicit FixedClock(Date now) : now_(now) {}
    Date now() const override { return now_; }
    void set(Date now) { now_ = now; }

private:
    Date now_;
};

// The current wall-clock time.
Date currentDate();

// A shared system clock for callers that take a `std::shared_ptr<const Clock>`.
std::shared_ptr<const Clock> systemClock();

}  // namespace tolva
