#pragma once
// Token counts, cost and latency of a conversation: numbers found under metric keys (an exact
// table, then word rules) anywhere in its JSON, reported as the largest candidate per type.
// Internal to the fact extractor.
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "AppCore/FactExtraction.h"

namespace tolva {

class NumericObservationCollector {
public:
    // Records every candidate in the value and below it, also inside documents held in strings.
    // `depth` counts the containers enclosing the value (an element of a document's array is at 1).
    void collect(const Json& value, FactExtraction::EmbeddedDocuments& embedded, int depth = 0);
    // Takes in the candidates another collector recorded.
    void absorb(const NumericObservationCollector& other);

    // The largest accepted candidate of a type; absent when none was recorded.
    std::optional<double> maxValue(AnalyticsFactType type) const;
    // The larger of the total candidate and input + output when both exist; otherwise the total.
    std::optional<double> derivedTotalTokens() const;

    // The fact type a normalised key (trimmed, lower-cased, "-" as "_") stands for, if any.
    static std::optional<AnalyticsFactType> metricType(std::string_view normalizedKey);
    // A finite number: a JSON number, a boolean as 1 or 0 (as the platform reader hands them
    // over), or a text that is one number once trimmed. Non-finite values ("NaN", "inf", "1e999")
    // give none.
    static std::optional<double> extractDouble(const Json& value);

    // The largest count, cost or duration taken as a fact. Other tools' numbers are untrusted: a
    // larger one, a negative one or a non-finite one is no figure, so that no total, sum or trend
    // built from facts can overflow or turn negative (a billion facts at the cap still sum far
    // below the largest double).
    static constexpr double kMaximumObservedValue = 1e15;
    // The value when it is finite and within [0, kMaximumObservedValue]; absent otherwise. Readers
    // of stored facts apply it too, for libraries written before the rule.
    static std::optional<double> acceptedValue(double value);

private:
    void record(AnalyticsFactType type, double value);

    std::map<AnalyticsFactType, double> largest_;
};

}  // namespace tolva
