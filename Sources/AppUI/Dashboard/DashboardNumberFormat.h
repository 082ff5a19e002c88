#pragma once
// The analysis dashboard's number texts. Always a full stop before the decimals and no digit
// grouping, whatever the user's locale (Qt sets the C library's locale, so nothing here goes
// through printf); decimals are rounded as printf rounds the binary value.
#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::dashboard {

// "%.<decimals>f" of `value`: "nan", "inf" and "-inf" for non-finite values.
std::string fixed(double value, int decimals);

// Token counts and rates: 1.5M, 1.5K, 999, 12.5. The unit is chosen on the unscaled value, so
// 999,999 reads 1000.0K; negative values never get a unit.
std::string formatNumber(double value);
// Milliseconds: 250ms below a second, 1.2s from a second on.
std::string formatLatency(double milliseconds);
// US dollars: $0.0042 below a cent (zero included), $12.40 from a cent on.
std::string formatCost(double usd);
// A fraction as a whole percentage: 0.237 → 24%.
std::string formatPercent(double fraction);
// A count and its noun, with "s" unless the count is exactly 1: 1 convo, 0 convos.
std::string countLine(std::int64_t count, std::string_view noun);

}  // namespace tolva::dashboard
