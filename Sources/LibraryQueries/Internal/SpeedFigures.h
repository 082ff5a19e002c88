#pragma once
// The figures of answer speed shared by the speed analysis and the retro report: one accumulator
// per group of conversations, the latency a conversation's message timing gives, and the rounding
// every shown average and rate goes through.
#include <cstdint>
#include <optional>
#include <vector>

#include "AppCore/Kinds.h"
#include "Platform/Date.h"

namespace tolva::SpeedFigures {

// The latencies and output of the conversations of one group (a model, a tool, …).
struct Accumulator {
    double totalLatencyMS = 0;
    double totalOutputTokens = 0;
    std::int64_t count = 0;
    std::vector<double> latencies;

    // Counts one conversation's latency and output.
    void add(double latencyMS, double outputTokens);
    // totalLatencyMS / count; not finite without conversations.
    double averageLatencyMS() const;
    // totalOutputTokens per second of totalLatencyMS; 0 when totalLatencyMS is not above 0.
    double outputTokensPerSecond() const;
    // Median of the latencies (mean of the two middle ones for an even number); 0 without any.
    double medianLatencyMS() const;
};

// The value rounded to two decimals, halves away from zero (0.125 → 0.13, -0.125 → -0.13); absent
// for a value that is not finite, which has no figure to show.
std::optional<double> roundedToHundredths(double value);

// One message as its timing is read.
struct TimedMessage {
    ConversationRole role = ConversationRole::unknown;
    Date createdAt = 0;
    std::int64_t ordinal = 0;
    std::int64_t rowid = 0;  // breaks ties of ordinal and date
};

// The mean gap between a user message and the assistant message right after it (by ordinal, then
// date, then rowid), in milliseconds, counting gaps above 0 and below ten minutes; absent without
// such a gap. Reorders `messages`. Libraries keep the gap a report found (RetroReport::
// kFiguresVersion): a change that gives another gap for the same messages raises that version.
std::optional<double> meanResponseGap(std::vector<TimedMessage>& messages);

}  // namespace tolva::SpeedFigures
