/*
 * Scans JSON objects, including documents embedded in strings, for usage metrics: token counts,
 * cost in dollars and latency in milliseconds. A metric is recognised by an exact key or by
 * fragments of its key. Each recognised value is converted to a number and kept only if it is
 * finite, non-negative and within kMaximumObservedValue; only the largest value per metric is
 * kept. Collectors merge through absorb, and derivedTotalTokens reconciles the kept total with
 * input plus output.
 */
#include "AppCore/NumericObservationCollector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Platform/Numbers.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

using Type = AnalyticsFactType;

// Checked before the fragment rules, against keys already normalized by normalizedKey.
constexpr std::array<std::pair<std::string_view, Type>, 14> kExactKeys = {{
    {"prompt_tokens", Type::inputTokens},
    {"prompt_token_count", Type::inputTokens},
    {"input_tokens", Type::inputTokens},
    {"input_token_count", Type::inputTokens},
    {"completion_tokens", Type::outputTokens},
    {"output_tokens", Type::outputTokens},
    {"output_token_count", Type::outputTokens},
    {"total_tokens", Type::totalTokens},
    {"total_token_count", Type::totalTokens},
    {"cost_usd", Type::costUSD},
    {"total_cost_usd", Type::costUSD},
    {"latency_ms", Type::latencyMS},
    {"duration_ms", Type::latencyMS},
    {"elapsed_ms", Type::latencyMS},
}};

bool contains(std::string_view text, std::string_view fragment) {
    return text.find(fragment) != std::string_view::npos;
}

// Trimmed, lower-cased, "-" written as "_".
FactExtraction::CanonicalKey normalizedKey(std::string_view key) {
    // For example, "Input-Tokens" becomes "input_tokens", which is an exact key.
    FactExtraction::CanonicalKey normalized(key);
    normalized.replace('-', '_');
    return normalized;
}

std::optional<double> finite(double value) {
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

std::optional<AnalyticsFactType> NumericObservationCollector::metricType(std::string_view key) {
    for (const auto& [exact, type] : kExactKeys) {
        if (key == exact) return type;
    }
    // The fragment order decides ties: input is tried first, so "input_output_tokens" counts as
    // input. "total" wins only when neither input, output nor completion appears.
    const bool token = contains(key, "token");
    if (token && contains(key, "input")) return Type::inputTokens;
    if (token && (contains(key, "output") || contains(key, "completion"))) return Type::outputTokens;
    if (token && contains(key, "total")) return Type::totalTokens;
    if (contains(key, "cost") && contains(key, "usd")) return Type::costUSD;
    // Needs "ms" somewhere in the key, so "duration_ms" matches and "duration_seconds" does not.
    if ((contains(key, "latency") || contains(key, "duration") || contains(key, "elapsed")) &&
        contains(key, "ms")) {
        return Type::latencyMS;
    }
    return std::nullopt;
}

std::optional<double> NumericObservationCollector::extractDouble(const Json& value) {
    // Floats must be finite. Integers convert directly, true and false count as 1 and 0, and
    // strings are trimmed and parsed. Anything else gives nothing.
    if (value.is_number_float()) return finite(value.get<double>());
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (!value.is_string()) return std::nullopt;
    const auto number = numbers::parseDouble(text::trimmed(value.get_ref<const std::string&>()));
    return number ? finite(*number) : std::nullopt;
}

void NumericObservationCollector::collect(const Json& value, FactExtraction::EmbeddedDocuments& embedded,
                                          int depth) {
    FactExtraction::forEachObject(embedded, value, depth, [this](const Json& object, int) {
        for (const auto& [key, child] : object.items()) {
            const auto type = metricType(normalizedKey(key).view());
            // A value is converted only under a recognised key. A failed conversion or a rejected
            // value records nothing.
            auto number = type ? extractDouble(child) : std::nullopt;
            if (number) number = acceptedValue(*number);
            if (number) record(*type, *number);
        }
    });
}

void NumericObservationCollector::record(AnalyticsFactType type, double value) {
    // The first value is inserted; later ones keep the larger, so 300 followed by 120 keeps 300.
    auto [entry, inserted] = largest_.try_emplace(type, value);
    if (!inserted) entry->second = std::max(entry->second, value);
}

// Merging through record keeps the per-metric maxima, so absorbing collectors in any order gives
// the same result.
void NumericObservationCollector::absorb(const NumericObservationCollector& other) {
    for (const auto& [type, value] : other.largest_) record(type, value);
}

std::optional<double> NumericObservationCollector::acceptedValue(double value) {
    // Negative, infinite or over-limit values are dropped; -1 tokens, for example, never sets or
    // lowers a maximum.
    if (!std::isfinite(value) || value < 0 || value > kMaximumObservedValue) return std::nullopt;
    return value;
}

std::optional<double> NumericObservationCollector::maxValue(AnalyticsFactType type) const {
    const auto found = largest_.find(type);
    return found == largest_.end() ? std::nullopt : std::optional<double>(found->second);
}

std::optional<double> NumericObservationCollector::derivedTotalTokens() const {
    const auto total = maxValue(Type::totalTokens);
    const auto input = maxValue(Type::inputTokens);
    const auto output = maxValue(Type::outputTokens);
    // When both parts are known, the total is at least their sum: total 100, input 80 and output
    // 50 give 130. With a part missing, the recorded total, or nothing, stands.
    if (input && output) return std::max(total.value_or(0), *input + *output);
    return total;
}

}  // namespace tolva
