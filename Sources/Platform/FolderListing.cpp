/*
 * Lists a folder's entry names, drops those starting with ".", sorts the rest by bytes, and
 * returns nothing if listing failed at any point.
 */
#include "Platform/FolderListing.h"

#include <algorithm>
#include <system_error>

namespace tolva::files {

std::vector<std::string> visibleEntryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.') names.push_back(std::move(name));
    }
    // A part-way failure discards names already gathered.
    if (error) return {};
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tolva::files
