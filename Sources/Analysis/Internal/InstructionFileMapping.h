#pragma once
// The instruction files each source's tool reads inside a project folder.
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Kinds.h"

namespace tolva::InstructionFileMapping {

// The kind's instruction files under the project folder, in the tool's order: each relative path
// joined to `projectPath` with one "/" (none added when the folder already ends with "/").
std::vector<std::string> paths(SourceKind sourceKind, std::string_view projectPath);
// Those of `paths` at which a file or folder exists (links followed), in the same order. A path
// that cannot be examined counts as missing.
std::vector<std::string> existingPaths(SourceKind sourceKind, std::string_view projectPath);

}  // namespace tolva::InstructionFileMapping
