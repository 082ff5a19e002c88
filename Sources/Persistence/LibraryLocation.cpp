#include "Persistence/Internal/LibraryLocation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "AppCore/AppIdentity.h"
#include "AppCore/ApplicationSupportFolder.h"
#include "Platform/Error.h"

namespace tolva::LibraryLocation {
namespace {

namespace fs = std::filesystem;

// The files SQLite makes beside the library: its write-ahead log and shared memory, and the
// rollback journal it looks for before it reads the file.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// Checks `name` in the folder open as `at` as a file of the library: a folder there is named as
// one (SQLite would only report an I/O error), and then as ApplicationSupportFolder::openEntry
// checks it (narrowing its mode only for a writer). Returns whether it exists.
bool checkLibraryEntry(int at, const fs::path& folder, const std::string& name, bool create, bool narrow) {
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        throw Error("\u201c" + (folder / name).string() + "\u201d is a folder where a file of " +
                    AppIdentity::displayName + "\u2019s library belongs; move it away, then try again.");
    return ApplicationSupportFolder::openEntry(at, name, folder / name, false, create, !create, narrow)
        .valid();
}

// SQLite makes these beside the file with the file's mode, and never through a link; one left by
// an older, wider library or put in place as a link is dealt with before SQLite opens them.
void checkCompanions(int at, const fs::path& folder, const std::string& name, bool narrow) {
    for (const char* suffix : kCompanionSuffixes) checkLibraryEntry(at, folder, name + suffix, false, narrow);
}

std::optional<std::string> locate(const fs::path& file, bool create) {
    const fs::path folder = file.parent_path();
    std::optional<ApplicationSupportFolder::OpenFolder> opened =
        ApplicationSupportFolder::open(folder, create);
    if (!opened) return std::nullopt;
    const int at = opened->descriptor.get();
    const std::string name = file.filename().string();
    if (!checkLibraryEntry(at, folder, name, create, create)) return std::nullopt;
    checkCompanions(at, folder, name, create);
    return (opened->path / name).string();
}

}  // namespace

std::string prepare(const fs::path& file) { return *locate(file, true); }

std::optional<std::string> findExisting(const fs::path& file) { return locate(file, false); }

std::string prepareFolder(const fs::path& file) {
    ApplicationSupportFolder::OpenFolder opened = *ApplicationSupportFolder::open(file.parent_path(), true);
    checkCompanions(opened.descriptor.get(), file.parent_path(), file.filename().string(), true);
    return opened.path.string();
}

void checkPlace(const fs::path& file) {
    std::optional<ApplicationSupportFolder::OpenFolder> opened =
        ApplicationSupportFolder::open(file.parent_path(), false);
    if (!opened) return;
    checkLibraryEntry(opened->descriptor.get(), file.parent_path(), file.filename().string(), false, false);
    checkCompanions(opened->descriptor.get(), file.parent_path(), file.filename().string(), false);
}

}  // namespace tolva::LibraryLocation
