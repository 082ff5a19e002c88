#include "Analysis/Internal/KeyRedaction.h"

#include <optional>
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
};

char32_t folded(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

std::optional<char32_t> hexUnit(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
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
    const std::optional<char32_t> value = hexUnit(text, i + 1);
    if (!value) return std::nullopt;
    return Unit{*value, i + 5};
}

Unit nextUnit(std::string_view text, std::size_t at) {
    if (auto escape = unicodeEscape(text, at)) {
        if (escape->character >= 0xD800 && escape->character < 0xDC00) {
            const auto low = unicodeEscape(text, escape->end);
            if (low && low->character >= 0xDC00 && low->character < 0xE000) {
                return {0x10000 + ((escape->character - 0xD800) << 10) + (low->character - 0xDC00), low->end};
            }
        }
        return {folded(escape->character), escape->end};
    }
    std::size_t i = at;
    while (i < text.size() && text[i] == '\\') ++i;
    // A backslash before an ASCII character stands for the character ("\-", "\/").
    if (i > at && i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
        return {folded(static_cast<unsigned char>(text[i])), i + 1};
    std::size_t next = at;
    return {folded(text::nextCodePoint(text, next)), next};
}

std::vector<char32_t> foldedCharacters(std::string_view secret) {
    std::vector<char32_t> characters;
    for (std::size_t i = 0; i < secret.size();) characters.push_back(folded(text::nextCodePoint(secret, i)));
    return characters;
}

// For each prefix of the pattern, the length of its longest proper prefix that is also a suffix.
std::vector<std::size_t> failureTable(const std::vector<char32_t>& pattern) {
    std::vector<std::size_t> table(pattern.size(), 0);
    for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = table[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        table[i] = k;
    }
    return table;
}

}  // namespace

std::string redactingSecret(std::string_view text, std::string_view secret) {
    if (text::isBlank(secret)) return std::string(text);
    const std::vector<char32_t> pattern = foldedCharacters(secret);
    const std::vector<std::size_t> table = failureTable(pattern);
    // Where each of the last pattern.size() units began, so a match knows where it started.
    std::vector<std::size_t> starts(pattern.size());
    std::string result;
    std::size_t copied = 0, matched = 0, index = 0;
    for (std::size_t at = 0; at < text.size(); ++index) {
        const Unit unit = nextUnit(text, at);
        starts[index % pattern.size()] = at;
        at = unit.end;
        while (matched > 0 && unit.character != pattern[matched]) matched = table[matched - 1];
        if (unit.character == pattern[matched]) ++matched;
        if (matched < pattern.size()) continue;
        const std::size_t start = starts[(index + 1) % pattern.size()];
        result.append(text.substr(copied, start - copied)).append(kRedacted);
        copied = at;
        matched = 0;
    }
    return result.append(text.substr(copied));
}

}  // namespace tolva
