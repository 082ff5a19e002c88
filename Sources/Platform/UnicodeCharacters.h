#pragma once
// Character-level Unicode rules over ICU for code that walks a text one code point at a time, and
// the platform's word capitalisation.
#include <cstddef>
#include <string>
#include <string_view>

namespace tolva::text {

// The code point that starts at `index`, which moves past it. An invalid UTF-8 sequence gives
// U+FFFD and moves past one maximal ill-formed subpart. `index` must be below the text's size.
char32_t nextCodePoint(std::string_view s, std::size_t& index);

// True for characters with a numeric value (Unicode Numeric_Type other than None): the digits of
// every script, Roman numerals, fractions, circled numbers.
bool isNumeric(char32_t c);

// True for the control characters (general category Cc: U+0000–U+001F, U+007F–U+009F).
bool isControl(char32_t c);

// True for the bidirectional formatting controls (Unicode Bidi_Control: U+061C, U+200E, U+200F,
// U+202A–U+202E, U+2066–U+2069), which can make a text display in another order than it reads.
bool isBidiControl(char32_t c);

// Every word (a run of characters between white space and newlines) with its first cased letter
// title-cased and its other letters lower-cased under the current locale: "pdf OCR" → "Pdf Ocr",
// "1st" → "1St". White space is kept as it stands.
std::string capitalized(std::string_view s);

}  // namespace tolva::text
