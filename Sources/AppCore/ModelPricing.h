#pragma once
// List prices per token of the known model families, for the cost estimates of the retro report.
// The table is part of the program: fixed, ordered (the first matching row wins) and immutable.
#include <optional>
#include <span>
#include <string_view>

namespace tolva::ModelPricing {

// US dollars per token (the price per million tokens divided by 1,000,000).
struct Rate {
    double inputPerToken = 0;
    double outputPerToken = 0;
};

struct Entry {
    std::string_view pattern;  // lower-case text looked for inside the lower-cased model name
    Rate rate;
};

// The 46 rows in lookup order: wherever one pattern contains another with another price, the
// longer one comes first.
std::span<const Entry> table();

// The rate of the first row whose pattern the lower-cased name contains; absent when none does.
// The name is not trimmed or otherwise cleaned.
std::optional<Rate> rate(std::string_view modelName);

// inputTokens × input rate + outputTokens × output rate (two products, one sum); 0 for a name
// without a rate. Token counts are used as given.
double estimateCost(std::string_view modelName, double inputTokens, double outputTokens);

}  // namespace tolva::ModelPricing
