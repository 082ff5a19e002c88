#include "AppCore/AppRuntimeEnvironment.h"

#include "AppCore/AppIdentity.h"
#include "Platform/PathText.h"

namespace tolva {
namespace {

std::filesystem::path joined(const std::filesystem::path& base, std::string_view component) {
    return paths::join(base.string(), component);
}

// Paths are kept without a trailing "/" (except "/" itself), so that identifiers and root paths
// built from them compare equal however the folder was spelled.
std::filesystem::path withoutTrailingSlash(const std::filesystem::path& path) {
    return paths::removingTrailingSlashes(path.string());
}

}  // namespace

AppRuntimeEnvironment::AppRuntimeEnvironment(std::filesystem::path home,
                                             std::optional<std::filesystem::path> applicationSupport)
    : homeDirectory(withoutTrailingSlash(home)) {
    if (applicationSupport) {
        applicationSupportDirectory = withoutTrailingSlash(*applicationSupport);
    } else {
        applicationSupportDirectory = joined(joined(joined(homeDirectory, "Library"), "Application Support"),
                                             AppIdentity::applicationSupportDirectoryName);
    }
    cursorImportDirectory = joined(joined(applicationSupportDirectory, "Imports"), "Cursor");
    settingsFileURL = joined(applicationSupportDirectory, "settings.json");
}

AppRuntimeEnvironment AppRuntimeEnvironment::current() {
    return AppRuntimeEnvironment(paths::processHomeDirectory());
}

std::filesystem::path AppRuntimeEnvironment::resolving(std::string_view path) const {
    if (path.starts_with("~/")) return withoutTrailingSlash(joined(homeDirectory, path.substr(2)));
    return withoutTrailingSlash(std::filesystem::path(path));
}

std::filesystem::path AppRuntimeEnvironment::libraryFileURL() const {
    return joined(applicationSupportDirectory, "library.sqlite");
}

UserDefaults AppRuntimeEnvironment::standardUserDefaults() const {
    return UserDefaults(joined(applicationSupportDirectory, UserDefaults::kFileName));
}

}  // namespace tolva
