/*
 * Per-code-point Unicode tests and word capitalisation on top of ICU. nextCodePoint decodes one
 * UTF-8 sequence with U8_NEXT. capitalized() uses it to split a text into white-space runs and
 * words, then title-cases each word under the current locale, with C and POSIX mapped to ICU's
 * root locale.
 */
#include "Platform/UnicodeCharacters.h"

#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/stringoptions.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "Platform/Locale.h"
#include "Platform/UnicodeText.h"

namespace tolva::text {
namespace {

// C and POSIX stand for the root locale here as everywhere else.
icu::Locale currentLocale() {
    const std::string id = locale::currentLocaleID();
    if (id.empty() || id == "C" || id == "POSIX" || id == "en_US_POSIX") return icu::Locale::getRoot();
    return icu::Locale(id.c_str());
}

std::string capitalizedWord(std::string_view word, const icu::Locale& locale) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
    // The whole word is one title-casing unit whose first cased letter is raised.
    unicode.toTitle(nullptr, locale, U_TITLECASE_WHOLE_STRING | U_TITLECASE_ADJUST_TO_CASED);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

char32_t nextCodePoint(std::string_view s, std::size_t& index) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    auto i = static_cast<int32_t>(index);
    UChar32 c;
    // U8_NEXT reads the sequence at i, advances i past it and sets c negative when the sequence is
    // ill-formed. At index 0 of a two-byte letter, it returns that letter and leaves index at 2.
    U8_NEXT(p, i, length, c);
    index = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool isBidiControl(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL); }

std::string capitalized(std::string_view s) {
    const icu::Locale locale = currentLocale();
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // A run of white space, copied as it stands, then a run of anything else: one word.
        std::size_t start = i;
        // next runs one code point ahead of i. i takes its value only after that code point proves
        // to be white space, so i stops on the first byte of the word.
        for (std::size_t next = i; next < s.size(); i = next) {
            if (!isWhitespaceOrNewline(nextCodePoint(s, next))) break;
        }
        out.append(s.substr(start, i - start));
        start = i;
        for (std::size_t next = i; next < s.size(); i = next) {
            if (isWhitespaceOrNewline(nextCodePoint(s, next))) break;
        }
        // Each pass consumes at least one code point, so the loop ends, and the locale is looked
        // up once for the whole text. For example, "  pdf OCR" gives "  Pdf Ocr".
        if (i > start) out += capitalizedWord(s.substr(start, i - start), locale);
    }
    return out;
}

}  // namespace tolva::text
