/*
 * Text checks behind skill identity: whether a folder name reads as a version, whether a text may
 * serve as an identifier or folder name, and which slash command a body's heading names. Each
 * check walks UTF-8 text one code point at a time with text::nextCodePoint.
 */
#include "Skills/Internal/SkillIdentity.h"

#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// Bidirectional controls count too: a right-to-left override makes a name display as another
// ("tidy\u202Egnp.sh" shows as "tidyhs.png").
bool holdsControlCharacter(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = text::nextCodePoint(s, i);
        if (text::isControl(c) || text::isBidiControl(c)) return true;
    }
    return false;
}

bool isNumericPiece(std::string_view piece) {
    if (piece.empty()) return false;
    for (std::size_t i = 0; i < piece.size();) {
        if (!text::isNumeric(text::nextCodePoint(piece, i))) return false;
    }
    return true;
}

// Covers U+000A through U+000D (line feed, vertical tab, form feed, carriage return), plus U+0085,
// U+2028 and U+2029.
bool isLineBreak(char32_t c) {
    return (c >= U'\n' && c <= U'\r') || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// The command name that starts a trimmed line, up to white space, an em dash or a hyphen.
std::string_view commandAfterSlash(std::string_view rest) {
    // end moves only after a code point is accepted, so it stops before the breaking one: "deploy
    // now" gives "deploy", and "ship-it" gives "ship".
    std::size_t end = 0;
    for (std::size_t next = 0; next < rest.size(); end = next) {
        const char32_t c = text::nextCodePoint(rest, next);
        if (text::isWhitespaceOrNewline(c) || c == U'\u2014' || c == U'-') break;
    }
    return rest.substr(0, end);
}

}  // namespace

// Only a "v" followed by a digit is dropped. Then every dot-separated piece must be numeric, and
// there must be at least two pieces: "v1.2" and "1.0.3" pass, while "12", "1." and "v.1" fail.
bool isLikelyVersionDirectoryName(std::string_view name) {
    const std::string trimmed = text::trimmed(name);
    std::string_view rest = trimmed;
    if (rest.empty()) return false;
    if (rest.front() == 'v' && rest.size() > 1) {
        std::size_t next = 1;
        if (text::isNumeric(text::nextCodePoint(rest, next))) rest.remove_prefix(1);
    }
    int pieces = 0;
    for (;;) {
        const std::size_t dot = rest.find('.');
        if (!isNumericPiece(rest.substr(0, dot))) return false;
        ++pieces;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return pieces >= 2;
}

std::optional<std::string> normalizedSkillIdentifier(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::string trimmed = text::trimmed(*text);
    if (trimmed.empty() || trimmed.find_first_of("/\\") != std::string::npos) return std::nullopt;
    // "." and ".." would name the skills folder itself or the folder above it once joined to it.
    if (trimmed == "." || trimmed == ".." || holdsControlCharacter(trimmed)) return std::nullopt;
    return trimmed;
}

// The first "# /name" heading whose name normalizes wins, and a heading whose name is rejected is
// passed over. Lines break at any isLineBreak character, so CR LF yields an extra empty line.
std::optional<std::string> slashCommandNameFromBody(std::string_view body) {
    std::size_t lineStart = 0;
    while (lineStart <= body.size()) {
        std::size_t lineEnd = lineStart;
        std::size_t next = lineStart;
        while (lineEnd < body.size()) {
            next = lineEnd;
            if (isLineBreak(text::nextCodePoint(body, next))) break;
            lineEnd = next;
        }
        const std::string line = text::trimmed(body.substr(lineStart, lineEnd - lineStart));
        if (line.starts_with("# /")) {
            if (auto name = normalizedSkillIdentifier(commandAfterSlash(std::string_view(line).substr(3))))
                return name;
        }
        if (lineEnd >= body.size()) break;
        lineStart = next;
    }
    return std::nullopt;
}

// Unlike normalizedSkillIdentifier, nothing is trimmed here and a backslash is allowed.
bool isUsableFolderName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && !holdsControlCharacter(name);
}

}  // namespace tolva
