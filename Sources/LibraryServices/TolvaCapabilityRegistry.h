#pragma once
// What the `tolva` command tells the agents that drive it: the capability document printed by
// `tolva schema` and the short instruction text printed by `tolva instructions`. Both are fixed;
// the document is built from the command vocabulary, so it always lists what the parser accepts.
#include <string>
#include <string_view>
#include <vector>

#include "LibraryServices/JSONValue.h"

namespace tolva::TolvaCapabilityRegistry {

// The 14 options every read command shares, "--sync" first and "--format" last.
const std::vector<std::string_view>& sharedReadFlags();

// The capability document: "commands", "entities", "analyze", "flags", "examples" and
// "output_fields". Built anew on every call; never fails.
JSONValue schema();

// Ten lines joined by line feeds, none after the last (1012 characters).
std::string_view instructionText();

}  // namespace tolva::TolvaCapabilityRegistry
