#pragma once
// The file each running copy of the application holds open for its whole life, in the folder of
// the library it serves: two copies serve the same library exactly when they hold the same file,
// however each spelled the folder's path. The file is empty and never written; it is created
// owner-only (its folder too, found or made as ApplicationSupportFolder allows: never through a
// link) and left in place when the copy ends.
#include <filesystem>
#include <optional>

#include "AppUI/Desktop/RunningProcesses.h"

namespace tolva {

class LibraryInstanceMarker {
public:
    static constexpr const char* kFileName = "tolva-app.lock";

    // Opens (creating when needed) `folder`/tolva-app.lock. Never fails outward: a marker that
    // cannot be opened has no identity.
    explicit LibraryInstanceMarker(const std::filesystem::path& folder);
    ~LibraryInstanceMarker();
    LibraryInstanceMarker(const LibraryInstanceMarker&) = delete;
    LibraryInstanceMarker& operator=(const LibraryInstanceMarker&) = delete;

    // The file held, or absent when it could not be opened.
    const std::optional<FileIdentity>& identity() const { return identity_; }

private:
    int descriptor_ = -1;
    std::optional<FileIdentity> identity_;
};

}  // namespace tolva
