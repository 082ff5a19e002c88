#pragma once
// Shows JSON values in test failures as their pretty text. Every test file that compares JSON
// values includes this, so all of them print values the same way.
#include <ostream>

#include "LibraryQueries/JSONValue.h"

namespace tolva {
std::ostream& operator<<(std::ostream& out, const JSONValue& value);
}  // namespace tolva
