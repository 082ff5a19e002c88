#pragma once
// Texts joined with a separator between each two.
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

inline std::string joinedText(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += separator;
        result += parts[i];
    }
    return result;
}

}  // namespace tolva
