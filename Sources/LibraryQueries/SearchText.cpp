#include "LibraryQueries/SearchText.h"

#include <algorithm>

#include "Platform/UnicodeText.h"

namespace tolva::SearchText {
namespace {

constexpr std::size_t kCharactersBefore = 60;
constexpr std::size_t kCharactersAfter = 180;
constexpr std::size_t kUnmatchedLength = 240;

// The code point starting at `at` and the number of bytes it takes; invalid bytes read as one
// U+FFFD each.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (count == 0 || lead > 0xF4 || at + count > text.size()) return 0xFFFD;
    char32_t value = lead & (0x7F >> count);
    for (std::size_t i = 1; i < count; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0xFFFD;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    length = count;
    return value;
}

// The text with ASCII letters lower-cased and every other byte kept; true when it is all ASCII.
// Written over plain pointers so that the loop is vectorised: search runs it over every message.
bool asciiLowercased(std::string_view text, std::string& out) {
    out.resize(text.size());
    const auto* source = reinterpret_cast<const unsigned char*>(text.data());
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    unsigned char bits = 0;
    for (std::size_t i = 0, n = text.size(); i < n; ++i) {
        unsigned char c = source[i];
        bits |= c;
        target[i] = static_cast<unsigned char>(c - 'A') < 26 ? static_cast<unsigned char>(c + 32) : c;
    }
    return bits < 0x80;
}

}  // namespace

std::vector<std::string> tokens(std::string_view query) {
    std::vector<std::string> result;
    std::size_t start = 0, at = 0;
    auto flush = [&](std::size_t end) {
        if (end > start) {
            std::string token = matchingForm(query.substr(start, end - start));
            if (!token.empty()) result.push_back(std::move(token));
        }
    };
    while (at < query.size()) {
        std::size_t length = 1;
        char32_t c = decode(query, at, length);
        if (text::isWhitespaceOrNewline(c)) {
            flush(at);
            start = at + length;
        }
        at += length;
    }
    flush(query.size());
    return result;
}

std::string matchingForm(std::string_view text) {
    std::string form;
    if (!asciiLowercased(text, form)) form = text::nfc(text::lowercased(text));
    return form;
}

namespace {

// Non-ASCII characters whose lower-cased, canonically composed form holds an ASCII character:
// İ (i and a combining dot), the Kelvin sign (k), the Greek question mark (;) and varia (`).
bool mayBecomeASCII(std::string_view text) {
    for (std::string_view special : {"\xC4\xB0", "\xCD\xBE", "\xE1\xBF\xAF", "\xE2\x84\xAA"}) {
        // memchr finds the rare lead byte fast; the rest of the character is checked where it stands.
        for (std::size_t at = text.find(special[0]); at != std::string_view::npos;
             at = text.find(special[0], at + 1)) {
            if (text.substr(at).starts_with(special)) return true;
        }
    }
    return false;
}

}  // namespace

double score(const TokenMatcher& tokens, std::string_view text) {
    if (tokens.empty()) return 0;
    thread_local std::string form;
    bool asciiText = asciiLowercased(text, form);
    auto ascii = static_cast<double>(tokens.occurrences(form));
    if (asciiText) return ascii;
    // Lower-casing and composing other characters yields no new run of ASCII characters (except
    // for the few of mayBecomeASCII), so ASCII tokens found nowhere in the ASCII-lowered text
    // occur nowhere in the full form either; only texts that may hold a match pay for the rest.
    if (tokens.allASCII() && ascii == 0 && !mayBecomeASCII(text)) return 0;
    return static_cast<double>(tokens.occurrences(matchingForm(text)));
}

std::string snippet(std::string_view text, const TokenMatcher& tokens) {
    if (text.empty()) return {};
    std::string lowered = matchingForm(text);
    if (auto match = tokens.firstMatch(lowered)) {
        const std::size_t at = match->at, length = tokens.tokens()[match->token].size();
        std::size_t matchStart = text::graphemeCount(std::string_view(lowered).substr(0, at));
        std::size_t matchEnd = text::graphemeCount(std::string_view(lowered).substr(0, at + length));
        std::size_t windowStart = matchStart > kCharactersBefore ? matchStart - kCharactersBefore : 0;
        std::size_t windowEnd = matchEnd + kCharactersAfter;
        // Offsets counted in the lower-cased copy, taken in the unchanged text and clamped to it.
        std::size_t endByte = text::prefixGraphemes(text, windowEnd).size();
        std::size_t startByte = std::min(text::prefixGraphemes(text, windowStart).size(), endByte);
        return text::trimmed(text.substr(startByte, endByte - startByte));
    }
    return text::prefixGraphemes(text, kUnmatchedLength);
}

}  // namespace tolva::SearchText
