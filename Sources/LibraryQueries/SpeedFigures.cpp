#include "LibraryQueries/Internal/SpeedFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolva::SpeedFigures {
namespace {

constexpr double kMaximumGapMilliseconds = 600000;

}  // namespace

void Accumulator::add(double latencyMS, double outputTokens) {
    totalLatencyMS += latencyMS;
    totalOutputTokens += outputTokens;
    ++count;
    latencies.push_back(latencyMS);
}

double Accumulator::averageLatencyMS() const {
    if (count < 1) return std::numeric_limits<double>::quiet_NaN();
    return totalLatencyMS / static_cast<double>(count);
}

double Accumulator::outputTokensPerSecond() const {
    return totalLatencyMS > 0 ? totalOutputTokens / (totalLatencyMS / 1000) : 0;
}

double Accumulator::medianLatencyMS() const {
    if (latencies.empty()) return 0;
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

std::optional<double> roundedToHundredths(double value) {
    // std::round takes halves away from zero; a product that overflows is not finite either.
    const double rounded = std::round(value * 100) / 100;
    if (!std::isfinite(rounded)) return std::nullopt;
    return rounded;
}

std::optional<double> meanResponseGap(std::vector<TimedMessage>& messages) {
    std::sort(messages.begin(), messages.end(), [](const TimedMessage& lhs, const TimedMessage& rhs) {
        if (lhs.ordinal != rhs.ordinal) return lhs.ordinal < rhs.ordinal;
        if (lhs.createdAt != rhs.createdAt) return lhs.createdAt < rhs.createdAt;
        return lhs.rowid < rhs.rowid;
    });
    double total = 0;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < messages.size(); ++i) {
        if (messages[i].role != ConversationRole::assistant || messages[i - 1].role != ConversationRole::user)
            continue;
        double gap = (messages[i].createdAt - messages[i - 1].createdAt) * 1000;
        if (gap > 0 && gap < kMaximumGapMilliseconds) {
            total += gap;
            ++kept;
        }
    }
    if (kept == 0) return std::nullopt;
    return total / static_cast<double>(kept);
}

}  // namespace tolva::SpeedFigures
