#pragma once
// One SQLite value, typed by its storage class: what a statement binds and what a row holds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

class SQLiteValue {
public:
    enum class Kind { integer, real, text, blob, null };

    SQLiteValue() = default;  // null
    static SQLiteValue integer(std::int64_t value);
    static SQLiteValue real(double value);
    static SQLiteValue text(std::string value);
    static SQLiteValue blob(std::string bytes);
    static SQLiteValue null() { return {}; }

    // A text holding the list as one JSON array, so that a list of any length binds to one
    // placeholder: `column IN (SELECT value FROM json_each(?))`. Text bytes pass through unchanged
    // (only quotes, backslashes and control characters are escaped), so every text comes back
    // exactly, up to a NUL byte (where SQLite's JSON text ends); SQLite's parameter limit never
    // applies.
    static SQLiteValue textArray(const std::vector<std::string_view>& texts);
    static SQLiteValue integerArray(const std::vector<std::int64_t>& numbers);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    // The payload as stored: for `integer`, `real`, and the text or bytes of `text` and `blob`.
    std::int64_t integerPayload() const { return integer_; }
    double realPayload() const { return real_; }
    const std::string& bytesPayload() const { return bytes_; }

    // integer → decimal text; real → shortest round-trip text, whole values with ".0" ("2.0");
    // text → the text; blob → its bytes when they are valid UTF-8; otherwise absent.
    std::optional<std::string> stringValue() const;
    // integer → converted; real → itself; text → the whole text as a C-locale number (no leading
    // blank, nothing left over); otherwise absent.
    std::optional<double> doubleValue() const;
    // integer → itself; real → truncated toward zero when finite and inside the 64-bit range;
    // text → an optional sign and decimal digits only, in range; otherwise absent.
    std::optional<std::int64_t> int64Value() const;
    // integer → not 0; real → not ±0 (NaN is true); text → lower-cased "1", "true" or "yes";
    // blob and null → false.
    bool boolValue() const;

    bool operator==(const SQLiteValue&) const = default;

private:
    Kind kind_ = Kind::null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string bytes_;
};

}  // namespace tolva
