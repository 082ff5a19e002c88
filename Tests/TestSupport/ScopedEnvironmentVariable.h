#pragma once
// Sets (or unsets) one environment variable for the life of the object and puts the previous value
// back afterwards.
#include <cstdlib>
#include <optional>
#include <string>

namespace tolva::testing {

class ScopedEnvironmentVariable {
public:
    // Unset while the object lives when `value` is absent.
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
        assign(value);
    }
    ~ScopedEnvironmentVariable() { assign(previous_); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    void assign(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace tolva::testing
