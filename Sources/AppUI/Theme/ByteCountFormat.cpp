#include "AppUI/Theme/ByteCountFormat.h"

#include <string>

namespace tolva {
namespace {

constexpr std::uint64_t kKilobyte = 1024;
constexpr std::uint64_t kMegabyte = 1024 * kKilobyte;

// `numerator / denominator` rounded half up, in whole units.
std::uint64_t rounded(std::uint64_t numerator, std::uint64_t denominator) {
    return numerator / denominator + (numerator % denominator >= (denominator + 1) / 2 ? 1 : 0);
}

}  // namespace

std::string formatByteCount(std::uint64_t bytes) {
    if (bytes < kMegabyte) {
        const std::uint64_t kilobytes = rounded(bytes, kKilobyte);
        return std::to_string(bytes > 0 && kilobytes == 0 ? 1 : kilobytes) + " KB";
    }
    // Tenths of a megabyte, computed in integers so nothing depends on floating-point rounding.
    const std::uint64_t tenths = bytes / kMegabyte * 10 + rounded(bytes % kMegabyte * 10, kMegabyte);
    const std::uint64_t whole = tenths / 10, fraction = tenths % 10;
    return std::to_string(whole) + (fraction ? "." + std::to_string(fraction) : "") + " MB";
}

}  // namespace tolva
