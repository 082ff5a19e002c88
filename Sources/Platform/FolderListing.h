#pragma once
// Listing a folder the way the platform's file manager does when asked to skip hidden entries.
#include <filesystem>
#include <string>
#include <vector>

namespace tolva::files {

// The names of the folder's entries that do not begin with "." (links not followed), in byte order.
// None when the folder cannot be listed whole: missing, not a folder, unreadable, or failing part-way.
std::vector<std::string> visibleEntryNames(const std::filesystem::path& folder);

}  // namespace tolva::files
