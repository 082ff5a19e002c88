#include "AppUI/Desktop/LibraryInstanceMarker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppCore/ApplicationSupportFolder.h"
#include "Platform/Error.h"

namespace tolva {

LibraryInstanceMarker::LibraryInstanceMarker(const std::filesystem::path& folder) {
    std::optional<ApplicationSupportFolder::OpenFolder> opened;
    try {
        opened = ApplicationSupportFolder::open(folder, true);
    } catch (const Error&) {
        return;  // the model reports the folder at its start
    }
    // O_NOFOLLOW: a link planted in the folder does not make this copy hold another file.
    descriptor_ =
        ::openat(opened->descriptor.get(), kFileName, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) return;
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) return;
    identity_ =
        FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

LibraryInstanceMarker::~LibraryInstanceMarker() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace tolva
