#include "AppUI/SystemColors.h"

namespace tolva {

QColor systemColor(SystemColor color, bool dark) {
    switch (color) {
        case SystemColor::yellow:
            return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
        case SystemColor::orange:
            return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
        case SystemColor::red:
            return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    }
    return {};
}

}  // namespace tolva
