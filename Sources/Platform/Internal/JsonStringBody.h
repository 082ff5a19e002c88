#pragma once
// The text between a JSON string's quotes, read by the rules of the JSON parser: the full parser's
// long strings and the quick document reader both decode strings through these.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::jsontext {

// Strings this long are decoded at their exact size rather than grown as they are read: a copy
// grown by doubling holds up to twice the text.
inline constexpr std::size_t kLongStringBytes = std::size_t{64} << 10;

inline bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Scanning eight bytes at a time: a word's bytes are tested together, and a word that may hold a
// byte sought (the test can flag a byte beside the one it found, never miss one) is read byte by byte.
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;

inline std::uint64_t bytesEqualTo(std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (kEveryByte * c);
    return (x - kEveryByte) & ~x & kHighBits;
}

// The first of [p, end) for which `stops` holds, or `end`; `wordMayStop` flags the words that may
// hold one.
template <class WordMayStop, class Stops>
const char* firstStop(const char* p, const char* end, WordMayStop wordMayStop, Stops stops) {
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (!wordMayStop(word)) continue;
        for (int k = 0; k < 8; ++k)
            if (stops(static_cast<unsigned char>(p[k]))) return p + k;
    }
    while (p < end && !stops(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The end of the run of bytes a string holds as they are written (printable ASCII other than the
// quote and the backslash) that starts at `p`.
inline const char* plainRunEnd(const char* p, const char* end) {
    return firstStop(
        p, end,
        [](std::uint64_t w) {
            return (bytesEqualTo(w, '"') | bytesEqualTo(w, '\\') |
                    ((w - kEveryByte * 0x20) & ~w & kHighBits) | (w & kHighBits)) != 0;
        },
        [](unsigned char c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; });
}

// The first quote or backslash at or after `p`.
inline const char* nextQuoteOrBackslash(const char* p, const char* end) {
    return firstStop(
        p, end, [](std::uint64_t w) { return (bytesEqualTo(w, '"') | bytesEqualTo(w, '\\')) != 0; },
        [](unsigned char c) { return c == '"' || c == '\\'; });
}

struct Utf8Step {
    std::size_t length;  // bytes consumed: the whole sequence, or its longest valid beginning
    bool valid;
};

// One UTF-8 sequence starting at a byte >= 0x80. An ill-formed sequence consumes its longest
// valid beginning (at least one byte), so each one becomes a single U+FFFD.
inline Utf8Step nextUtf8Sequence(const unsigned char* p, std::size_t available) {
    const unsigned char lead = p[0];
    std::size_t continuationCount;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuationCount = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuationCount = 2;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuationCount = 3;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i <= continuationCount; ++i) {
        if (i >= available || p[i] < low || p[i] > high) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {continuationCount + 1, true};
}

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of the four hex digits at `at`, or -1.
inline long hexUnit(std::string_view raw, std::size_t at) {
    if (at + 4 > raw.size()) return -1;
    long unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hexValue(raw[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

inline void appendCodePoint(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

inline std::size_t codePointLength(std::uint32_t point) {
    return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

// Reads the text between a string's quotes as the parser's lexer does: each run of plain bytes or
// valid UTF-8 sequence handed to `bytes`, the code point of each escape to `escaped`. False at
// anything the lexer refuses (a control character, an unknown escape, a lone surrogate, a byte
// that is not UTF-8).
template <class Bytes, class Escaped>
bool readJsonStringBody(std::string_view raw, Bytes bytes, Escaped escaped) {
    const auto* data = reinterpret_cast<const unsigned char*>(raw.data());
    static constexpr std::string_view kShortEscapes = "\"\\/bfnrt", kMeant = "\"\\/\b\f\n\r\t";
    for (std::size_t i = 0; i < raw.size();) {
        // The text between the quotes holds no bare quote: only a backslash, a control character or
        // a byte past ASCII ends a run.
        const std::size_t end =
            static_cast<std::size_t>(plainRunEnd(raw.data() + i, raw.data() + raw.size()) - raw.data());
        if (end > i) {
            bytes(raw.substr(i, end - i));
            i = end;
            continue;
        }
        if (data[i] >= 0x80) {
            const Utf8Step step = nextUtf8Sequence(data + i, raw.size() - i);
            if (!step.valid) return false;
            bytes(raw.substr(i, step.length));
            i += step.length;
            continue;
        }
        if (data[i] != '\\' || i + 1 == raw.size()) return false;
        if (const auto at = kShortEscapes.find(raw[i + 1]); at != std::string_view::npos) {
            escaped(static_cast<std::uint32_t>(static_cast<unsigned char>(kMeant[at])));
            i += 2;
            continue;
        }
        const long unit = raw[i + 1] == 'u' ? hexUnit(raw, i + 2) : -1;
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit < 0xD800 || unit > 0xDBFF) {
            escaped(static_cast<std::uint32_t>(unit));
            i += 6;
            continue;
        }
        const bool paired = i + 8 <= raw.size() && raw[i + 6] == '\\' && raw[i + 7] == 'u';
        const long low = paired ? hexUnit(raw, i + 8) : -1;
        if (low < 0xDC00 || low > 0xDFFF) return false;
        escaped(static_cast<std::uint32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        i += 12;
    }
    return true;
}

// The length of the decoded string, when the lexer reads it.
inline std::optional<std::size_t> decodedJsonStringLength(std::string_view raw) {
    std::size_t length = 0;
    const bool valid = readJsonStringBody(
        raw, [&](std::string_view piece) { length += piece.size(); },
        [&](std::uint32_t point) { length += codePointLength(point); });
    return valid ? std::optional(length) : std::nullopt;
}

// Decodes `raw` into `text`, made at `length` (its decoded length, as decodedJsonStringLength counts
// it); false where the lexer refuses it.
inline bool decodeJsonString(std::string_view raw, std::size_t length, std::string& text) {
    text.clear();
    text.reserve(length);
    return readJsonStringBody(
        raw, [&](std::string_view piece) { text.append(piece); },
        [&](std::uint32_t point) { appendCodePoint(text, point); });
}

inline std::string decodedJsonString(std::string_view raw, std::size_t length) {
    std::string text;
    decodeJsonString(raw, length, text);
    return text;
}

}  // namespace tolva::jsontext
