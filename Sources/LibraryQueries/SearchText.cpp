#include "LibraryQueries/Internal/SearchText.h"

#include <algorithm>
#include <optional>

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

// Whether lower-casing and composing the text's other characters can change its runs of ASCII
// characters: İ (i and a combining dot), the Kelvin sign (k), the Greek question mark (;) and varia
// (`) become ASCII, and the combining marks U+0300–U+036F (lead bytes 0xCC and 0xCD; the question
// mark is among them) compose with a letter before them. No other code point does either (every
// code point was tried, alone and after every ASCII character).
bool mayChangeASCII(std::string_view text) {
    if (text.find('\xCC') != std::string_view::npos || text.find('\xCD') != std::string_view::npos)
        return true;
    for (std::string_view special : {"\xC4\xB0", "\xE1\xBF\xAF", "\xE2\x84\xAA"}) {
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
    // ASCII tokens only match within runs of ASCII characters: where the full form keeps those
    // runs, the ASCII-lowered text counts as the full form does, and only the few texts whose
    // runs may change pay for the rest.
    if (tokens.allASCII() && !mayChangeASCII(text)) return ascii;
    return static_cast<double>(tokens.occurrences(matchingForm(text)));
}

namespace {

// The snippet's span in user-perceived characters, counted in the matching form.
struct Window {
    std::size_t start = 0;
    std::size_t end = 0;
};

Window windowAround(std::string_view lowered, const TokenMatcher& tokens, const TokenMatcher::Match& match) {
    const std::size_t at = match.at, length = tokens.tokens()[match.token].size();
    std::size_t matchStart = text::graphemeCount(lowered.substr(0, at));
    std::size_t matchEnd = text::graphemeCount(lowered.substr(0, at + length));
    return {matchStart > kCharactersBefore ? matchStart - kCharactersBefore : 0, matchEnd + kCharactersAfter};
}

// Offsets counted in the lower-cased copy, taken in the unchanged text and clamped to it.
std::string cut(std::string_view text, const Window& window) {
    std::size_t endByte = text::prefixGraphemes(text, window.end).size();
    std::size_t startByte = std::min(text::prefixGraphemes(text, window.start).size(), endByte);
    return text::trimmed(text.substr(startByte, endByte - startByte));
}

}  // namespace

std::string snippet(std::string_view text, const TokenMatcher& tokens) {
    if (text.empty()) return {};
    std::string lowered = matchingForm(text);
    if (auto match = tokens.firstMatch(lowered)) return cut(text, windowAround(lowered, tokens, *match));
    return text::prefixGraphemes(text, kUnmatchedLength);
}

// The matching form of texts joined by line feeds is their matching forms joined so (a line feed
// neither changes case nor composes), and no token holds a line feed; a line feed also ends the
// character before it unless that is a carriage return. So the texts are read and lowered until the
// query's first token is found, then only until the window ends.
std::string joinedSnippet(const std::function<std::optional<std::string_view>()>& next,
                          const TokenMatcher& tokens) {
    std::string joined, lowered;
    std::optional<TokenMatcher::Match> best;
    for (bool first = true; !(best && best->token == 0); first = false) {
        std::optional<std::string_view> part = next();
        if (!part) break;
        if (!first) {
            joined += '\n';
            lowered += '\n';
        }
        const std::size_t base = lowered.size();
        joined += *part;
        lowered += matchingForm(*part);
        auto match = tokens.firstMatch(std::string_view(lowered).substr(base));
        if (match && (!best || match->token < best->token))
            best = TokenMatcher::Match{match->token, base + match->at};
    }
    if (!best) return text::prefixGraphemes(joined, kUnmatchedLength);  // every text was read
    const Window window = windowAround(lowered, tokens, *best);
    // The window's last character is whole once the text read holds more characters than the
    // window, or as many and does not end inside a carriage return and line feed.
    std::size_t characters = text::graphemeCount(joined);
    while (characters < window.end || (characters == window.end && joined.ends_with('\r'))) {
        std::optional<std::string_view> part = next();
        if (!part) break;
        characters += (joined.ends_with('\r') ? 0 : 1) + text::graphemeCount(*part);
        joined += '\n';
        joined += *part;
    }
    return cut(joined, window);
}

}  // namespace tolva::SearchText
