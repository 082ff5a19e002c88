#pragma once
// The one error type every module throws: it carries the user-facing description, text for text.
#include <exception>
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

// What to show for any failure: a tolva::Error's description, another exception's own text, and
// "The operation couldn’t be completed." only where the failure carries no text at all.
std::string describe(const std::exception_ptr& error);

}  // namespace tolva
