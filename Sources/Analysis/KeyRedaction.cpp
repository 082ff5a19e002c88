#include "Analysis/Internal/KeyRedaction.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

constexpr std::string_view kRedacted = "[redacted]";

// One character of the text as it reads once unescaped, and the bytes that wrote it.
struct Unit {
    char32_t character;
    std::size_t end;
    // A backslash before "n", "r" or "t": the letter to some escapers, a line break or tab to JSON.
    bool mayBeBreak = false;
};

char32_t folded(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

// What may split an echoed secret across lines or words.
bool splitsEcho(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

int hexDigitValue(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

std::optional<char32_t> hexDigitsValue(std::string_view text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

// A "\u" escape (after one or more backslashes) at `at`: its UTF-16 unit and where it ends.
std::optional<Unit> unicodeEscape(std::string_view text, std::size_t at) {
    std::size_t i = at;
    while (i < text.size() && text[i] == '\\') ++i;
    if (i == at || i >= text.size() || (text[i] != 'u' && text[i] != 'U')) return std::nullopt;
    const std::optional<char32_t> value = hexDigitsValue(text, i + 1, 4);
    if (!value) return std::nullopt;
    return Unit{*value, i + 5};
}

// A character percent-encoded at `at` ("%2D", or the "%C3%A9" of a character beyond ASCII).
std::optional<Unit> percentEncodedCharacter(std::string_view text, std::size_t at) {
    std::string bytes;
    std::size_t end = at;
    while (bytes.size() < 4 && end < text.size() && text[end] == '%') {
        const std::optional<char32_t> byte = hexDigitsValue(text, end + 1, 2);
        if (!byte || (!bytes.empty() && (*byte & 0xC0) != 0x80)) break;
        bytes += static_cast<char>(*byte);
        end += 3;
        if (*byte < 0x80) break;
    }
    if (bytes.empty()) return std::nullopt;
    std::size_t used = 0;
    const char32_t character = text::nextCodePoint(bytes, used);
    return Unit{folded(character), at + 3 * used};
}

Unit nextUnit(std::string_view text, std::size_t at, bool percentEncoded) {
    if (auto escape = unicodeEscape(text, at)) {
        if (escape->character >= 0xD800 && escape->character < 0xDC00) {
            const auto low = unicodeEscape(text, escape->end);
            if (low && low->character >= 0xDC00 && low->character < 0xE000) {
                return {0x10000 + ((escape->character - 0xD800) << 10) + (low->character - 0xDC00), low->end};
            }
        }
        return {folded(escape->character), escape->end};
    }
    if (percentEncoded) {
        if (auto escape = percentEncodedCharacter(text, at)) return *escape;
    }
    std::size_t i = at;
    while (i < text.size() && text[i] == '\\') ++i;
    // A backslash before an ASCII character stands for the character ("\-", "\/").
    if (i > at && i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) {
        const char c = text[i];
        return {folded(static_cast<unsigned char>(c)), i + 1, c == 'n' || c == 'r' || c == 't'};
    }
    std::size_t next = at;
    return {folded(text::nextCodePoint(text, next)), next};
}

std::vector<char32_t> foldedCharacters(std::string_view secret) {
    std::vector<char32_t> characters;
    for (std::size_t i = 0; i < secret.size();) characters.push_back(folded(text::nextCodePoint(secret, i)));
    return characters;
}

// The secret's first `matched` characters read so far, from `start` on.
struct PartialEcho {
    std::size_t matched;
    std::size_t start;
};

// Adds the partial occurrence, keeping for each length the one that began first.
void keepEarliest(std::vector<PartialEcho>& partials, PartialEcho partial) {
    for (PartialEcho& kept : partials) {
        if (kept.matched != partial.matched) continue;
        kept.start = std::min(kept.start, partial.start);
        return;
    }
    partials.push_back(partial);
}

// The base64 text of the secret at each of the three places its first byte can take in a longer
// encoded text, in the standard or the URL-safe alphabet: only the characters that the secret's
// own bytes decide, so that an echo in a longer payload ("Basic …" of "user:key") is found too.
std::vector<std::string> base64Echoes(std::string_view secret, bool urlSafe) {
    const std::string_view alphabet =
        urlSafe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::string> echoes;
    for (std::size_t offset = 0; offset < 3; ++offset) {
        const std::size_t bits = 8 * (offset + secret.size());
        const std::size_t first = (8 * offset + 5) / 6, end = bits / 6;
        std::string echo;
        for (std::size_t i = first; i < end; ++i) {
            unsigned sextet = 0;
            for (std::size_t bit = 6 * i; bit < 6 * i + 6; ++bit) {
                const std::size_t byte = bit / 8;
                const auto value = byte < offset ? 0u : static_cast<unsigned char>(secret[byte - offset]);
                sextet = sextet << 1 | ((value >> (7 - bit % 8)) & 1u);
            }
            echo += alphabet[sextet];
        }
        if (echo.size() >= 4) echoes.push_back(std::move(echo));
    }
    return echoes;
}

// A character of either alphabet; "=" only pads a run's end.
bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '-' || c == '_';
}

// Each run of base64 characters that holds an echo goes whole: a key read back from what is left
// of a run would need only the few bits its neighbours share.
std::string redactingBase64Echoes(std::string text, std::string_view secret) {
    for (const bool urlSafe : {false, true}) {
        for (const std::string& echo : base64Echoes(secret, urlSafe)) {
            for (std::size_t found = text.find(echo); found != std::string::npos;
                 found = text.find(echo, found)) {
                std::size_t start = found, end = found + echo.size();
                while (start > 0 && isBase64Character(text[start - 1])) --start;
                while (end < text.size() && isBase64Character(text[end])) ++end;
                for (int padding = 0; padding < 2 && end < text.size() && text[end] == '='; ++padding) ++end;
                text.replace(start, end - start, kRedacted);
                found = start + kRedacted.size();
            }
        }
    }
    return text;
}

// Each occurrence of the secret as written, escaped, percent-encoded or split by breaks.
std::string redactingWrittenSecret(std::string_view text, std::string_view secret) {
    const std::vector<char32_t> pattern = foldedCharacters(secret);
    // A secret holding "%" is matched as written, its "%" never read as the start of an escape.
    const bool percentEncoded = secret.find('%') == std::string_view::npos;
    // Every occurrence read so far that may still become whole: rarely more than one, as a secret
    // seldom repeats its own beginning.
    std::vector<PartialEcho> partials, advanced;
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Unit unit = nextUnit(text, at, percentEncoded);
        const bool breaks = unit.mayBeBreak || splitsEcho(unit.character);
        advanced.clear();
        if (unit.character == pattern.front()) keepEarliest(advanced, {1, at});
        for (const PartialEcho& partial : partials) {
            if (unit.character == pattern[partial.matched])
                keepEarliest(advanced, {partial.matched + 1, partial.start});
            // A break inside the secret splits it without ending it.
            if (breaks) keepEarliest(advanced, partial);
        }
        std::swap(partials, advanced);
        at = unit.end;
        const auto whole = std::find_if(partials.begin(), partials.end(), [&](const PartialEcho& partial) {
            return partial.matched == pattern.size();
        });
        if (whole == partials.end()) continue;
        result.append(text.substr(copied, whole->start - copied)).append(kRedacted);
        copied = at;
        partials.clear();
    }
    return result.append(text.substr(copied));
}

}  // namespace

std::string redactingSecret(std::string_view text, std::string_view secret) {
    if (text::isBlank(secret)) return std::string(text);
    return redactingBase64Echoes(redactingWrittenSecret(text, secret), secret);
}

}  // namespace tolva
