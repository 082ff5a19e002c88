#include "Persistence/Internal/LibraryLocation.h"

#include <string>

#include "AppCore/ApplicationSupportFolder.h"

namespace tolva::LibraryLocation {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> locate(const fs::path& file, bool create) {
    const fs::path folder = file.parent_path();
    std::optional<ApplicationSupportFolder::OpenFolder> opened =
        ApplicationSupportFolder::open(folder, create);
    if (!opened) return std::nullopt;
    const int at = opened->descriptor.get();
    const std::string name = file.filename().string();
    if (!ApplicationSupportFolder::openEntry(at, name, folder / name, false, create, !create, create).valid())
        return std::nullopt;
    // SQLite makes these beside the file with the file's mode, and never through a link; one left
    // by an older, wider library or put in place as a link is dealt with before SQLite opens them.
    for (const char* companion : {"-wal", "-shm"})
        ApplicationSupportFolder::openEntry(at, name + companion, folder / (name + companion), false, false,
                                            true, create);
    return (opened->path / name).string();
}

}  // namespace

std::string prepare(const fs::path& file) { return *locate(file, true); }

std::optional<std::string> findExisting(const fs::path& file) { return locate(file, false); }

std::string prepareFolder(const fs::path& file) {
    return ApplicationSupportFolder::open(file.parent_path(), true)->path.string();
}

}  // namespace tolva::LibraryLocation
