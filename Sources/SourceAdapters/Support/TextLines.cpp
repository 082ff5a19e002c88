/*
 * Splits text into the pieces between line ends, where a line end is one of three multi-byte UTF-8
 * sequences or, when asked, a single ASCII control byte; each piece is a view into the caller's
 * text.
 */
#include "SourceAdapters/Internal/Support/TextLines.h"

#include <cstddef>

namespace tolva::TextLines {

namespace {

// Gives the byte length of the line end starting at i, or 0 when none starts there. Each byte from
// 0x0A to 0x0D counts as its own end, so a CR LF pair yields an empty piece between its two bytes.
std::size_t lineEndLength(std::string_view text, std::size_t i, bool asciiLineEnds) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (byte(i) >= 0x0A && byte(i) <= 0x0D) return asciiLineEnds ? 1 : 0;
    if (byte(i) == 0xC2 && i + 1 < text.size() && byte(i + 1) == 0x85) return 2;
    if (byte(i) == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 &&
        (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
        return 3;
    }
    return 0;
}

}  // namespace

std::vector<std::string_view> splitAtLineEnds(std::string_view text, bool asciiLineEnds) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = lineEndLength(text, i, asciiLineEnds);
        if (length == 0) {
            ++i;
            continue;
        }
        pieces.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    // The text after the last line end is always added, so the result is never empty: "a\n" gives
    // "a" and "".
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace tolva::TextLines
