/*
 * Gives JSON values their equality, hash and text form. `Writer` walks a value recursively:
 * scalars are appended directly, and arrays and objects go through `writeArray`/`writeObject`,
 * which share `separate`, `close` and `newLine`, so the compact and pretty forms differ only in
 * white space and the key separator. `appendNumber` chooses between integer, scientific and
 * shortest round-trip text. `operator==` and `hash` both read strings through their canonical form
 * and treat 0 and -0 alike, so values equal under == get equal hashes. `render` checks the
 * top-level kind before any text is written.
 */
#include "LibraryQueries/JSONValue.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "LibraryQueries/TolvaDateCoding.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// 2^63 is exactly representable as a double; the integer branch takes values in [-2^63, 2^63), so
// the cast to int64 never overflows, and -2^63 itself fits.
constexpr double kTwoTo63 = 9223372036854775808.0;

void combine(std::size_t& seed, std::size_t value) {
    // Each combined value changes the seed according to its position, so arrays hash differently
    // when their elements are reordered.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void appendNumber(std::string& out, double number) {
    if (!std::isfinite(number))
        throw JSONRenderingError("Invalid number value (NaN or infinity) in JSON write");
    char buffer[32];
    std::to_chars_result result;
    // Example: 3.0 gives "3", -0.0 casts to 0 and gives "0", 1e19 is whole but too large and gives
    // "1e+19", and 0.1 gives the shortest round-trip text "0.1".
    bool whole = std::round(number) == number;
    if (whole && number >= -kTwoTo63 && number < kTwoTo63) {
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
    } else if (whole) {
        // Larger whole values keep an exponent, so they never read as a 64-bit integer.
        result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, number);
    }
    out.append(buffer, result.ptr);
}

class Writer {
public:
    Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

    // `depth` is the nesting level; it only sets the indentation of pretty output.
    void write(const JSONValue& value, int depth) {
        switch (value.kind()) {
            case JSONValue::Kind::string:
                appendJsonString(out_, *value.stringValue());
                break;
            case JSONValue::Kind::number:
                appendNumber(out_, *value.numberValue());
                break;
            case JSONValue::Kind::boolean:
                out_ += *value.boolValue() ? "true" : "false";
                break;
            case JSONValue::Kind::null:
                out_ += "null";
                break;
            case JSONValue::Kind::array:
                writeArray(*value.arrayValue(), depth);
                break;
            case JSONValue::Kind::object:
                writeObject(*value.objectValue(), depth);
                break;
        }
    }

private:
    void writeArray(const JSONValue::Array& elements, int depth) {
        if (elements.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // Pretty output of [1,2] at depth 0 becomes "[", "  1,", "  2", "]" on separate lines;
            // compact output gets the commas and no line breaks.
            separate(i, depth + 1);
            write(elements[i], depth + 1);
        }
        close(']', depth);
    }

    void writeObject(const JSONValue::Object& members, int depth) {
        if (members.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        std::size_t i = 0;
        // std::map iterates in byte order of its keys, which gives the sorted keys that rendering
        // promises.
        for (const auto& [key, member] : members) {
            separate(i++, depth + 1);
            appendJsonString(out_, key);
            out_ += pretty_ ? " : " : ":";
            write(member, depth + 1);
        }
        close('}', depth);
    }

    // Before the element at `index`: the comma that ends the previous one and the new line.
    void separate(std::size_t index, int depth) {
        if (index > 0) out_ += ',';
        newLine(depth);
    }

    void close(char bracket, int depth) {
        // The closing bracket goes on its own line at the container's depth, one level shallower
        // than its members.
        newLine(depth);
        out_ += bracket;
    }

    void newLine(int depth) {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    std::string& out_;
    bool pretty_;
};

}  // namespace

JSONValue JSONValue::from(const std::optional<std::string>& text) {
    return text ? JSONValue(*text) : JSONValue();
}

JSONValue JSONValue::fromDate(std::optional<Date> date) {
    return date ? JSONValue(TolvaDateCoding::string(*date)) : JSONValue();
}

const JSONValue* JSONValue::member(std::string_view key) const {
    const Object* object = objectValue();
    if (!object) return nullptr;
    // A std::string is built because the map's comparator does not look up by string_view.
    auto found = object->find(std::string(key));
    return found == object->end() ? nullptr : &found->second;
}

bool JSONValue::operator==(const JSONValue& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::string:
            // Strings compare canonically, so a composed and a decomposed spelling of the same
            // text are equal.
            return text::canonicallyEqual(*stringValue(), *other.stringValue());
        case Kind::number:
            return *numberValue() == *other.numberValue();
        case Kind::boolean:
            return *boolValue() == *other.boolValue();
        case Kind::array:
            return *arrayValue() == *other.arrayValue();
        case Kind::object:
            // The map compares keys byte for byte and values through this operator, recursively.
            return *objectValue() == *other.objectValue();
        case Kind::null:
            return true;
    }
    return false;
}

std::size_t JSONValue::hash() const {
    std::size_t seed = static_cast<std::size_t>(kind());
    switch (kind()) {
        case Kind::string:
            // The NFC form is hashed so that canonically equal strings, which == treats as equal,
            // get the same hash.
            combine(seed, std::hash<std::string>{}(text::nfc(*stringValue())));
            break;
        case Kind::number: {
            double number = *numberValue();
            // 0 and -0 compare equal, so -0 is folded to 0.0 before hashing to keep the hash
            // consistent with ==.
            combine(seed, std::hash<double>{}(number == 0 ? 0.0 : number));
            break;
        }
        case Kind::boolean:
            combine(seed, *boolValue() ? 1 : 0);
            break;
        case Kind::array:
            combine(seed, arrayValue()->size());
            for (const JSONValue& element : *arrayValue()) combine(seed, element.hash());
            break;
        case Kind::object: {
            std::size_t members = 0;  // a sum, so the order of the pairs does not matter
            for (const auto& [key, member] : *objectValue()) {
                std::size_t pair = std::hash<std::string>{}(text::nfc(key));
                combine(pair, member.hash());
                members += pair;
            }
            combine(seed, members);
            break;
        }
        case Kind::null:
            break;
    }
    return seed;
}

namespace JSONRendering {

std::string render(const JSONValue& value, bool prettyPrinted) {
    // Scalars at the top level are rejected here, so a failed render never leaves partial text
    // behind.
    if (value.kind() != JSONValue::Kind::object && value.kind() != JSONValue::Kind::array) {
        throw JSONRenderingError("Invalid top-level type in JSON write");
    }
    std::string out;
    Writer(out, prettyPrinted).write(value, 0);
    return out;
}

}  // namespace JSONRendering
}  // namespace tolva
