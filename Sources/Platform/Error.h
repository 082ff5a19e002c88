#pragma once
// The one error type every module throws: it carries the user-facing description, text for text.
#include <stdexcept>
#include <string>

namespace tolva {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& description) : std::runtime_error(description) {}
    // The text shown to the user.
    std::string description() const { return what(); }
};

// A JSON value that does not have the shape a record or setting needs.
class DecodingError : public Error {
public:
    using Error::Error;
};

}  // namespace tolva
