/*
 * Builds SQLiteValue instances through static factories that each set the kind and one payload. It
 * also packs lists into JSON array text for json_each. Every conversion switches on kind_ and
 * yields no value, or false, for kinds it cannot express. Text parsing and number formatting are
 * left to the numbers helpers, and a blob has a text form only when its bytes are valid UTF-8.
 */
#include "Platform/SQLiteValue.h"

#include <utility>

#include "Platform/Numbers.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// ASCII lower-casing is exact here: no other character lower-cases into "1", "true" or "yes".
bool isTrueWord(std::string_view text) {
    // No accepted word is longer than four bytes, so longer texts fail before any copy. There is
    // no trimming, so " yes" is false.
    if (text.size() > 4) return false;
    std::string lower(text);
    for (char& c : lower) {
        // Only A–Z change: "YES" becomes "yes" and matches, and every other byte stays as it is.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower == "1" || lower == "true" || lower == "yes";
}

void appendJSONString(std::string& json, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    json += '"';
    // Bytes from 0x80 up pass through unchanged, so UTF-8 sequences stay whole.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20) {
            json += "\\u00";
            json += hex[c >> 4];
            json += hex[c & 0xf];
        } else {
            json += static_cast<char>(c);
        }
    }
    json += '"';
}

}  // namespace

// Each factory sets the kind and only its own payload, and the others keep their defaults. As a
// result, the defaulted == finds two values equal exactly when both kind and payload match.
SQLiteValue SQLiteValue::integer(std::int64_t value) {
    SQLiteValue v;
    v.kind_ = Kind::integer;
    v.integer_ = value;
    return v;
}

SQLiteValue SQLiteValue::real(double value) {
    SQLiteValue v;
    v.kind_ = Kind::real;
    v.real_ = value;
    return v;
}

SQLiteValue SQLiteValue::text(std::string value) {
    SQLiteValue v;
    v.kind_ = Kind::text;
    v.bytes_ = std::move(value);
    return v;
}

SQLiteValue SQLiteValue::blob(std::string bytes) {
    SQLiteValue v;
    v.kind_ = Kind::blob;
    v.bytes_ = std::move(bytes);
    return v;
}

SQLiteValue SQLiteValue::textArray(const std::vector<std::string_view>& texts) {
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) json += ',';
        appendJSONString(json, texts[i]);
    }
    json += ']';
    // {"a", "b"} gives ["a","b"], and an empty list gives []. For [], json_each yields no rows, so
    // the IN condition matches nothing.
    return text(std::move(json));
}

SQLiteValue SQLiteValue::integerArray(const std::vector<std::int64_t>& numbers) {
    std::string json = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) json += ',';
        // to_string gives plain decimal: {1, -2} makes [1,-2], which json_each reads back as
        // integers.
        json += std::to_string(numbers[i]);
    }
    json += ']';
    return text(std::move(json));
}

std::optional<std::string> SQLiteValue::stringValue() const {
    switch (kind_) {
        case Kind::integer:
            return std::to_string(integer_);
        case Kind::real:
            return numbers::shortestText(real_, /*wholeWithPointZero=*/true);
        case Kind::text:
            return bytes_;
        case Kind::blob:
            // A blob that is not valid UTF-8 has no text form.
            if (text::isValidUTF8(bytes_)) return bytes_;
            return std::nullopt;
        case Kind::null:
            break;
    }
    return std::nullopt;
}

std::optional<double> SQLiteValue::doubleValue() const {
    switch (kind_) {
        case Kind::integer:
            return static_cast<double>(integer_);
        case Kind::real:
            return real_;
        case Kind::text:
            // A blob is never parsed, even when its bytes spell a number.
            return numbers::parseDouble(bytes_);
        case Kind::blob:
        case Kind::null:
            break;
    }
    return std::nullopt;
}

std::optional<std::int64_t> SQLiteValue::int64Value() const {
    switch (kind_) {
        case Kind::integer:
            return integer_;
        case Kind::real:
            return numbers::truncatedInt64(real_);
        case Kind::text:
            return numbers::parseInt64(bytes_);
        case Kind::blob:
        case Kind::null:
            break;
    }
    return std::nullopt;
}

bool SQLiteValue::boolValue() const {
    switch (kind_) {
        case Kind::integer:
            return integer_ != 0;
        case Kind::real:
            return real_ != 0;  // NaN compares unequal, so it is true
        case Kind::text:
            return isTrueWord(bytes_);
        case Kind::blob:
        case Kind::null:
            break;
    }
    return false;
}

}  // namespace tolva
