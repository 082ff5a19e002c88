#pragma once
// The `tolva` command's schema, what it tells the agents that drive it: the document printed by
// `tolva schema` and the short instruction text printed by `tolva instructions`. Both are fixed;
// the document is built from the command vocabulary, so it always lists what the parser accepts.
#include <string>
#include <string_view>
#include <vector>

#include "LibraryQueries/JSONValue.h"

namespace tolva::TolvaCommandSchema {

// The options every read command shares, "--sync" first and "--format" last.
const std::vector<std::string_view>& sharedReadFlags();

// The schema document: "commands", "entities", "analyze", "flags", "examples" and
// "output_fields". Built anew on every call; never fails.
JSONValue schema();

// The instruction lines joined by line feeds, none after the last.
std::string_view instructionText();

}  // namespace tolva::TolvaCommandSchema
