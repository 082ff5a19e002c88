/*
 * Encodes bytes as Base64 in one pass. Each full group of three bytes becomes a 24-bit number, cut
 * into four 6-bit alphabet indices. A tail of one or two bytes is zero-filled to a group and
 * padded with "=".
 */
#include "Platform/Base64.h"

namespace tolva {

std::string base64Encoded(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // Exact output length. For example, 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
        encoded += alphabet[group >> 18 & 63];
        encoded += alphabet[group >> 12 & 63];
        encoded += alphabet[group >> 6 & 63];
        encoded += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // For example, one byte 0x4D gives group 0x4D0000, indices 19 and 16, so "TQ==".
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        encoded += alphabet[group >> 18 & 63];
        encoded += alphabet[group >> 12 & 63];
        encoded += rest == 2 ? alphabet[group >> 6 & 63] : '=';
        encoded += '=';
    }
    return encoded;
}

}  // namespace tolva
