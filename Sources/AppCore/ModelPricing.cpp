/*
 * Holds the fixed price table, converting list prices per million tokens into per-token rates at
 * compile time. A model name is looked up by substring in table order. Rows are ordered so that a
 * more specific pattern comes before one it contains: "gpt-5.4-mini" comes before "gpt-5.4", which
 * comes before "gpt-5". Reordering the rows changes which price is found. estimateCost multiplies
 * the token counts by the rates found.
 */
#include "AppCore/ModelPricing.h"

#include <array>
#include <string>

#include "Platform/UnicodeText.h"

namespace tolva::ModelPricing {
namespace {

constexpr double kTokensPerMillion = 1'000'000;

// Divides at compile time: row("gpt-4o", 2.5, 10) stores 0.0000025 and 0.00001 per token.
constexpr Entry row(std::string_view pattern, double inputPerMillion, double outputPerMillion) {
    return {pattern, {inputPerMillion / kTokensPerMillion, outputPerMillion / kTokensPerMillion}};
}

constexpr std::array<Entry, 46> kTable = {{
    row("opus-4-6", 5, 25),
    row("opus-4-5", 5, 25),
    row("opus-4-1", 15, 75),
    row("opus-4-", 15, 75),
    row("sonnet-4-6", 3, 15),
    row("sonnet-4-5", 3, 15),
    row("sonnet-4-", 3, 15),
    row("haiku-4-5", 1, 5),
    row("haiku-4-", 0.8, 4),
    row("opus-3", 15, 75),
    row("sonnet-3-5", 3, 15),
    row("sonnet-3", 3, 15),
    row("haiku-3-5", 0.8, 4),
    row("haiku-3", 0.25, 1.25),
    row("gpt-5.4-mini", 0.75, 4.5),
    row("gpt-5.4-nano", 0.2, 1.25),
    row("gpt-5.4", 2.5, 15),
    row("gpt-5.2-pro", 21, 168),
    row("gpt-5.1-codex-mini", 0.25, 2),
    row("gpt-5-codex-mini", 0.25, 2),
    row("gpt-5-pro", 15, 120),
    row("gpt-5-mini", 0.25, 2),
    row("gpt-5-nano", 0.05, 0.4),
    row("gpt-5.2", 1.75, 14),
    row("gpt-5.1", 1.25, 10),
    row("gpt-5", 1.25, 10),
    row("gpt-4.1-mini", 0.4, 1.6),
    row("gpt-4.1-nano", 0.1, 0.4),
    row("gpt-4.1", 2, 8),
    row("gpt-4o-mini", 0.15, 0.6),
    row("gpt-4o", 2.5, 10),
    row("gpt-4-turbo", 10, 30),
    row("o3-pro", 20, 80),
    row("o3-mini", 1.1, 4.4),
    row("o3", 2, 8),
    row("o4-mini", 1.1, 4.4),
    row("o1-mini", 1.1, 4.4),
    row("o1-pro", 150, 600),
    row("o1", 15, 60),
    row("codex-mini", 1.5, 6),
    row("gemini-2.5-pro", 1.25, 10),
    row("gemini-2.5-flash-lite", 0.1, 0.4),
    row("gemini-2.5-flash", 0.3, 2.5),
    row("gemini-2.0-flash", 0.1, 0.4),
    row("gemini-1.5-pro", 1.25, 5),
    row("gemini-1.5-flash", 0.075, 0.3),
}};

}  // namespace

std::span<const Entry> table() { return kTable; }

// Scans the rows in order and the first hit wins. "claude-haiku-4-5" therefore matches "haiku-4-5"
// at 1 and 5 dollars before reaching "haiku-4-".
std::optional<Rate> rate(std::string_view modelName) {
    const std::string name = text::lowercased(modelName);
    for (const Entry& entry : kTable) {
        if (name.find(entry.pattern) != std::string::npos) return entry.rate;
    }
    return std::nullopt;
}

double estimateCost(std::string_view modelName, double inputTokens, double outputTokens) {
    const std::optional<Rate> found = rate(modelName);
    // An unknown model costs 0, so it adds nothing to totals.
    if (!found) return 0;
    // Two rounded products and one rounded sum, never a fused multiply-add (which GCC may form
    // from C++ on targets that have one), so estimates are the same to the last bit everywhere.
    const volatile double input = inputTokens * found->inputPerToken;
    const volatile double output = outputTokens * found->outputPerToken;
    // For example, "gpt-4o" with 1,000,000 input tokens and 200,000 output tokens gives 2.5 + 2 =
    // 4.5 dollars.
    return input + output;
}

}  // namespace tolva::ModelPricing
