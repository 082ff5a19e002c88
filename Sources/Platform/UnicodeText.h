#pragma once
// Unicode text rules over ICU. All texts are UTF-8; invalid sequences are read as U+FFFD. Functions
// that cut a text (trimming, prefixes, suffixes) return a slice of it, invalid bytes included; the
// others return well-formed UTF-8. Collators and break iterators are built once per thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace tolva::text {

// True for the white-space-and-newline set: general categories Zs, Zl, Zp, U+0009–U+000D and
// U+0085 (U+200B and U+FEFF are not white space).
bool isWhitespaceOrNewline(char32_t c);

// The text without leading and trailing white space and newlines.
std::string trimmed(std::string_view s);
// The same as a slice of `s`, nothing copied.
std::string_view trimmedView(std::string_view s);
// True when the text is empty after trimming.
bool isBlank(std::string_view s);

// Number of user-perceived characters (extended grapheme clusters); CR LF counts as one.
// ASCII text takes a fast path.
std::size_t graphemeCount(std::string_view s);
// The first `count` grapheme clusters of the text (the whole text when it has fewer). Cutting
// costs time in proportion to the part kept, not to the whole text.
std::string prefixGraphemes(std::string_view s, std::size_t count);
// The last `count` grapheme clusters of the text.
std::string suffixGraphemes(std::string_view s, std::size_t count);

// Full lower-casing, each code point on its own (no final-sigma rule): "ΑΣ" → "ασ", "İ" → "i̇".
std::string lowercased(std::string_view s);
// Full upper-casing, each code point on its own.
std::string uppercased(std::string_view s);
// Full case folding (Unicode's default, not the Turkic one), the form in which case-insensitive
// matching compares texts: "Straße" → "strasse", "ſ" → "s", "ﬁ" → "fi".
std::string caseFolded(std::string_view s);

// Whether `text` holds `lowerLiteral` (lower-case ASCII) at byte `at`, ASCII letters compared
// without case ("DATA:" holds "data:"); false when the text ends first.
bool hasASCIILiteralAt(std::string_view text, std::size_t at, std::string_view lowerLiteral);

// Canonical composition (NFC).
std::string nfc(std::string_view s);
// Canonically equivalent texts are equal (case matters).
bool canonicallyEqual(std::string_view a, std::string_view b);
// Code-point order of the texts' canonical forms: negative, zero or positive.
int codePointCompare(std::string_view a, std::string_view b);

// The current locale's case-insensitive comparison (ICU collator, secondary strength): negative,
// zero or positive. The empty text orders before every other text.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
inline bool localizedCaseInsensitiveLess(std::string_view a, std::string_view b) {
    return localizedCaseInsensitiveCompare(a, b) < 0;
}
// A byte string whose order (plain byte comparison) is the order of
// localizedCaseInsensitiveCompare: computing it once per text lets a long list be sorted without
// comparing through the collator at every step. The empty text's key is empty.
std::string localizedCaseInsensitiveSortKey(std::string_view s);

// Is the text well-formed UTF-8?
bool isValidUTF8(std::string_view s);
// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitizedUTF8(std::string_view s);

}  // namespace tolva::text
