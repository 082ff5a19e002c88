#pragma once
// What every list, get, search and analyze query answers, and the errors a query raises of its own.
#include <string>
#include <vector>

#include "LibraryQueries/JSONValue.h"
#include "Platform/Error.h"

namespace tolva {

struct TolvaQueryResult {
    JSONValue data;
    // Notes for the caller, in the order they were added.
    std::vector<std::string> warnings;
};

// A query's own failure: code 404 (not found) or 409 (ambiguous id), domain "tolva".
class TolvaQueryError : public Error {
public:
    static constexpr const char* domain = "tolva";
    static constexpr int notFound = 404;
    static constexpr int ambiguous = 409;

    TolvaQueryError(int code, const std::string& description) : Error(description), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace tolva
