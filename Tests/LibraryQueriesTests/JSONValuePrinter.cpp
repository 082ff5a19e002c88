#include "JSONValuePrinter.h"

namespace tolva {

std::ostream& operator<<(std::ostream& out, const JSONValue& value) {
    try {
        return out << JSONRendering::render(JSONValue::Array{value}, true);
    } catch (const JSONRenderingError& error) {
        return out << error.description();
    }
}

}  // namespace tolva
