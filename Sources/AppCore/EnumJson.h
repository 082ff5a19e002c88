#pragma once
// JSON coding of a closed vocabulary by its raw text (see EnumText.h): one string; decoding any
// other text or any other JSON value throws DecodingError.
#include <string>

#include "AppCore/EnumText.h"
#include "Platform/Error.h"
#include "Platform/Json.h"

namespace tolva {

template <class E>
void encodeEnumText(Json& j, E value) {
    j = std::string(rawValue(value));
}

template <class E>
void decodeEnumText(const Json& j, E& value, const char* typeName) {
    if (!j.is_string()) throw DecodingError(std::string("Expected a string for ") + typeName + ".");
    const auto found = enumFromRaw<E>(j.get_ref<const std::string&>());
    if (!found) {
        throw DecodingError(std::string("Cannot initialize ") + typeName + " from invalid String value " +
                            j.get<std::string>());
    }
    value = *found;
}

}  // namespace tolva
