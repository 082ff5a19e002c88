#pragma once
// UTF-8 text of the layers below as Qt text.
#include <QString>
#include <string_view>

namespace tolva {

inline QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tolva
