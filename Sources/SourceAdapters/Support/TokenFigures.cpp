/*
 * Totals one named token figure from a usage object by summing whichever of the given keys hold
 * numbers.
 */
#include "SourceAdapters/Support/TokenFigures.h"

#include <optional>
#include <string>

namespace tolva::TokenFigures {

void add(Json& figures, std::string_view name, const Json* usage,
         std::initializer_list<std::string_view> keys) {
    if (!usage || !usage->is_object()) return;
    // Stays empty until a number is found, so keys holding 0 still set the figure to 0.
    std::optional<double> sum;
    for (std::string_view key : keys) {
        if (auto number = jsonNumber(*usage, key)) sum = sum.value_or(0) + *number;
    }
    if (sum) figures[std::string(name)] = *sum;
}

}  // namespace tolva::TokenFigures
