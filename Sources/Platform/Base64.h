#pragma once
// Base64 text of raw bytes, for carrying binary values inside JSON text.
#include <string>
#include <string_view>

namespace tolva {

// The bytes in the standard alphabet (RFC 4648: "A"–"Z", "a"–"z", "0"–"9", "+", "/") with "="
// padding and no line breaks. Linear in the input; never fails.
std::string base64Encoded(std::string_view bytes);

}  // namespace tolva
