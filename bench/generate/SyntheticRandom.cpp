/*
 * Implements the splitmix64 generator. next() advances a counter by a fixed step and scrambles it
 * with mix(). Every other draw (bounded integers, doubles, log-normal values, and hex, UUID and
 * base64 strings) is built from next(). fork() derives a child seed only from the stored original
 * seed and a stream number, or an FNV-1a hash of a name, so a child never depends on how far its
 * parent has advanced.
 */
#include "SyntheticRandom.h"

#include <cmath>
#include <string_view>

namespace tolva::bench {
namespace {

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

SyntheticRandom::SyntheticRandom(std::uint64_t seed) : seed_(seed), state_(seed) {}

SyntheticRandom SyntheticRandom::fork(std::uint64_t stream) const {
    // fork uses seed_, not state_, which is why it can be const. The inner mix spreads nearby
    // stream numbers apart before they are combined with the seed.
    return SyntheticRandom(mix(seed_ ^ mix(stream + kGolden)));
}

SyntheticRandom SyntheticRandom::fork(std::string_view name) const {
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ULL;
    return fork(hash);
}

std::uint64_t SyntheticRandom::next() {
    state_ += kGolden;
    return mix(state_);
}

std::uint64_t SyntheticRandom::below(std::uint64_t bound) {
    if (bound == 0) return 0;
    // Multiply-shift: unbiased enough for test data and free of a division.
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * bound) >> 64);
}

std::int64_t SyntheticRandom::between(std::int64_t low, std::int64_t high) {
    if (high <= low) return low;
    // The range includes both ends: between(8, 19) draws below(12) and adds 8.
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low) + 1));
}

// The top 53 bits scaled by 2^-53 give a multiple of 2^-53 in [0, 1), which a double holds
// exactly.
double SyntheticRandom::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

bool SyntheticRandom::chance(double probability) { return unit() < probability; }

double SyntheticRandom::logNormal(double median, double sigma, double minimum, double maximum) {
    // Box-Muller, written out so every platform computes the same values.
    double u1 = unit();
    // The clamp keeps std::log away from zero.
    if (u1 < 1e-300) u1 = 1e-300;
    double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * unit());
    // A normal draw of 0 gives exactly the median. With sigma 1, a draw of 1 gives about 2.72
    // times the median.
    double value = median * std::exp(sigma * normal);
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

std::string SyntheticRandom::hex(std::size_t digits) {
    std::string out(digits, '0');
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        // Each next() supplies 16 hex digits, lowest nibble first.
        if (i % 16 == 0) bits = next();
        out[i] = kHexDigits[bits & 15];
        bits >>= 4;
    }
    return out;
}

std::string SyntheticRandom::uuid() {
    std::string text = hex(32);
    // Positions 12 and 16 of the undashed text become the version digit '4' and a variant digit
    // from '8' to 'b'. The variant digit is chosen by the low two bits of the character that was
    // there.
    text[12] = '4';
    text[16] = kHexDigits[8 + (text[16] & 3)];
    return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" + text.substr(16, 4) +
           "-" + text.substr(20, 12);
}

std::string SyntheticRandom::timeOrderedUUID(std::int64_t epochMillis) {
    std::string text = uuid();
    auto millis = static_cast<std::uint64_t>(epochMillis);
    std::string prefix(12, '0');
    // The 12 hex digits of the milliseconds are written most significant first. They replace the
    // first 8 digits and the 4 after the first dash, so identifiers sort by time. Position 14 of
    // the dashed text then becomes the version digit '7'.
    for (int i = 11; i >= 0; --i) {
        prefix[static_cast<std::size_t>(i)] = kHexDigits[millis & 15];
        millis >>= 4;
    }
    text.replace(0, 8, prefix.substr(0, 8));
    text.replace(9, 4, prefix.substr(8, 4));
    text[14] = '7';
    return text;
}

std::string SyntheticRandom::base64(std::size_t length) {
    std::string out(length, 'A');
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // One next() supplies ten 6-bit digits; the top 4 bits are unused.
        if (i % 10 == 0) bits = next();
        out[i] = kBase64Digits[bits & 63];
        bits >>= 6;
    }
    return out;
}

}  // namespace tolva::bench
