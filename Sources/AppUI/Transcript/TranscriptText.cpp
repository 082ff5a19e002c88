/*
 * Slicing helpers for UTF-8 text: trimming by Platform's white-space rule, finding line feeds not
 * preceded by CR, counting user-perceived characters through a grapheme prefix, and stepping back
 * to a code point start. Each result is a view into or index of the input.
 */
#include "AppUI/Transcript/TranscriptText.h"

#include <cstring>

#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"

namespace tolva::transcript_text {
namespace {

// Continuation bytes have the bit pattern 10xxxxxx.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Index of the code point that ends just before `end`.
std::size_t previousCodePointStart(std::string_view s, std::size_t end) {
    // Steps back over at most three continuation bytes, enough for a four-byte sequence; `end`
    // must be above 0.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && isContinuationByte(s[start])) --start;
    return start;
}

}  // namespace

std::string_view leadingTrimmedView(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t next = start;
        // nextCodePoint moves `next` past one code point; the loop stops at the first that is not
        // white space.
        if (!text::isWhitespaceOrNewline(text::nextCodePoint(s, next))) break;
        start = next;
    }
    return s.substr(start);
}

std::string_view trimmedView(std::string_view s) {
    s = leadingTrimmedView(s);
    std::size_t end = s.size();
    // Trims backward one code point at a time. If decoding from the found start does not end
    // exactly at `end`, the tail is not one whole code point.
    while (end > 0) {
        std::size_t start = previousCodePointStart(s, end);
        std::size_t probe = start;
        const char32_t c = text::nextCodePoint(s, probe);
        // An invalid tail reads as U+FFFD, which is no white space: trimming stops there.
        if (probe != end || !text::isWhitespaceOrNewline(c)) break;
        end = start;
    }
    return s.substr(0, end);
}

bool isLineBreakAt(std::string_view s, std::size_t index) {
    return s[index] == '\n' && (index == 0 || s[index - 1] != '\r');
}

std::size_t nthLineBreak(std::string_view s, std::size_t n) {
    std::size_t from = 0;
    while (n > 0) {
        // memchr jumps from line feed to line feed; one right after a CR is skipped without
        // counting.
        const void* hit = std::memchr(s.data() + from, '\n', s.size() - from);
        if (!hit) return std::string_view::npos;
        const auto index = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        if (isLineBreakAt(s, index) && --n == 0) return index;
        from = index + 1;
    }
    return std::string_view::npos;
}

bool hasMoreCharactersThan(std::string_view s, std::size_t limit) {
    if (s.size() <= limit) return false;  // never more characters than bytes
    // If the first `limit` graphemes end before the text does, the text holds more than that.
    return prefixCharacters(s, limit).size() < s.size();
}

std::string_view prefixCharacters(std::string_view s, std::size_t limit) {
    if (s.size() <= limit) return s;
    return s.substr(0, text::prefixGraphemes(s, limit).size());
}

std::size_t codePointBoundaryAtOrBefore(std::string_view s, std::size_t index) {
    if (index >= s.size()) return s.size();
    while (index > 0 && isContinuationByte(s[index])) --index;
    return index;
}

}  // namespace tolva::transcript_text
