#pragma once
// A small seeded pseudo-random source (splitmix64) for the synthetic home generator. The same seed
// always gives the same sequence on every machine: no wall clock, no std::random_device, and no
// standard distribution (their results differ between library versions).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::bench {

class SyntheticRandom {
public:
    explicit SyntheticRandom(std::uint64_t seed);

    // An independent source for one numbered stream (a source tool, a session...). Depends only on
    // this source's seed and the stream, never on how much of this source was used, so streams can
    // be generated in any order or on any thread.
    SyntheticRandom fork(std::uint64_t stream) const;
    SyntheticRandom fork(std::string_view name) const;

    std::uint64_t next();
    // Uniform in [0, bound); bound 0 gives 0.
    std::uint64_t below(std::uint64_t bound);
    // Uniform in [low, high], both included.
    std::int64_t between(std::int64_t low, std::int64_t high);
    // Uniform in [0, 1).
    double unit();
    bool chance(double probability);
    // Log-normally spread around a median (half the values lie below it); sigma is the spread of
    // the logarithm. Bounded to [minimum, maximum].
    double logNormal(double median, double sigma, double minimum, double maximum);

    // Lower-case hexadecimal digits.
    std::string hex(std::size_t digits);
    // A version-4 style identifier, 36 characters.
    std::string uuid();
    // A time-ordered identifier whose first 48 bits are the given milliseconds since 1970.
    std::string timeOrderedUUID(std::int64_t epochMillis);
    // Base64 text (standard alphabet) of the given length.
    std::string base64(std::size_t length);

private:
    std::uint64_t seed_;
    std::uint64_t state_;
};

}  // namespace tolva::bench
