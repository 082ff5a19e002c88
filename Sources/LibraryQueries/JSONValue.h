#pragma once
// The JSON document every query answer and every command output is built as, and its one text
// form. A value owns its nested arrays and objects (copies are independent). Object keys have no
// order of their own: rendering always writes them sorted.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "Platform/Date.h"
#include "Platform/Error.h"

namespace tolva {

class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;
    // In the order of the cases; the position is what hashing feeds first.
    enum class Kind { string, number, boolean, array, object, null };

    JSONValue() : value_(nullptr) {}
    JSONValue(std::nullptr_t) : value_(nullptr) {}
    JSONValue(std::string text) : value_(std::move(text)) {}
    JSONValue(std::string_view text) : value_(std::string(text)) {}
    JSONValue(const char* text) : value_(std::string(text)) {}
    JSONValue(bool flag) : value_(flag) {}
    // Every number is a 64-bit float; counts pass through here.
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) JSONValue(T number)
        : value_(static_cast<double>(number)) {}
    JSONValue(Array elements) : value_(std::move(elements)) {}
    JSONValue(Object members) : value_(std::move(members)) {}

    // A string holding the text, or null when there is none (an empty text stays a string).
    static JSONValue from(const std::optional<std::string>& text);
    // A string holding the date's TolvaDateCoding text, or null when there is none.
    static JSONValue fromDate(std::optional<Date> date);

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The payload when the value is of that case, else nullptr.
    const std::string* stringValue() const { return std::get_if<std::string>(&value_); }
    const double* numberValue() const { return std::get_if<double>(&value_); }
    const bool* boolValue() const { return std::get_if<bool>(&value_); }
    const Array* arrayValue() const { return std::get_if<Array>(&value_); }
    const Object* objectValue() const { return std::get_if<Object>(&value_); }
    Array* arrayValue() { return std::get_if<Array>(&value_); }
    Object* objectValue() { return std::get_if<Object>(&value_); }

    // The member under `key` of an object; nullptr for a missing key or a value that is no object.
    const JSONValue* member(std::string_view key) const;

    // Structural equality: texts compare canonically (composed and decomposed forms are equal),
    // numbers by floating-point equality (NaN equals nothing, 0 equals -0), objects by key set and
    // values regardless of insertion order.
    bool operator==(const JSONValue& other) const;
    // A hash that agrees with ==.
    std::size_t hash() const;

private:
    std::variant<std::string, double, bool, Array, Object, std::nullptr_t> value_;
};

// A value that has no JSON text: a non-finite number anywhere, or a top level that is neither an
// object nor an array.
class JSONRenderingError : public Error {
public:
    using Error::Error;
};

namespace JSONRendering {

// The JSON text of a top-level object or array: keys sorted by their text at every depth, "/"
// written as "\/", non-ASCII characters unescaped, no trailing line feed. A number that is a whole
// value in [-2^63, 2^63) is written as an integer ("-0" as "0"); any other finite number as the
// shortest decimal text that reads back as the same double (whole values beyond that range with an
// exponent, so they never read as integers). Pretty form: one member or element
// per line, two spaces per level, a key followed by " : ", empty containers as "[]" and "{}".
// Throws JSONRenderingError for a value without JSON text.
std::string render(const JSONValue& value, bool prettyPrinted);

}  // namespace JSONRendering
}  // namespace tolva

template <>
struct std::hash<tolva::JSONValue> {
    std::size_t operator()(const tolva::JSONValue& value) const { return value.hash(); }
};
