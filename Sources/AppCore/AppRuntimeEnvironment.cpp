#include "AppCore/AppRuntimeEnvironment.h"

#include <cstdlib>

#include "AppCore/AppIdentity.h"
#include "AppCore/ApplicationSupportFolder.h"
#include "Platform/Files.h"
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

// A base folder as given, or the fallback under the home folder: a relative value is no base
// folder (it would change with the working folder).
std::filesystem::path baseFolder(const std::optional<std::filesystem::path>& given,
                                 const std::filesystem::path& home, std::string_view fallback) {
    if (given && given->is_absolute()) return withoutTrailingSlash(*given);
    return joined(home, fallback);
}

// Something is at the path, or may be: an entry that cannot be looked at is not taken for absent,
// so a library behind an unreadable folder is reported rather than silently replaced.
bool holdsEntry(const std::filesystem::path& path) { return !files::linkStatus(path).isGone(); }

// The folder for imported Cursor exports: "Imports/Cursor" in the application-support folder.
constexpr const char* kImportsFolderName = "Imports";
constexpr const char* kCursorImportFolderName = "Cursor";

std::optional<std::filesystem::path> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

AppRuntimeEnvironment::AppRuntimeEnvironment(std::filesystem::path home,
                                             std::optional<std::filesystem::path> applicationSupport,
                                             BaseFolders baseFolders)
    : homeDirectory(withoutTrailingSlash(home)),
      configHomeDirectory(baseFolder(baseFolders.configHome, homeDirectory, ".config")),
      dataHomeDirectory(baseFolder(baseFolders.dataHome, homeDirectory, ".local/share")) {
    const std::filesystem::path macFolder =
        joined(macApplicationSupportDirectory(), AppIdentity::applicationSupportDirectoryName);
    if (applicationSupport) {
        applicationSupportDirectory = withoutTrailingSlash(*applicationSupport);
        settingsFileURL = joined(applicationSupportDirectory, "settings.json");
    } else if (holdsEntry(joined(macFolder, "library.sqlite")) ||
               holdsEntry(joined(macFolder, "settings.json"))) {
        applicationSupportDirectory = macFolder;
        settingsFileURL = joined(applicationSupportDirectory, "settings.json");
    } else {
        applicationSupportDirectory = joined(dataHomeDirectory, AppIdentity::baseFolderDirectoryName);
        settingsFileURL =
            joined(joined(configHomeDirectory, AppIdentity::baseFolderDirectoryName), "settings.json");
    }
    cursorImportDirectory =
        joined(joined(applicationSupportDirectory, kImportsFolderName), kCursorImportFolderName);
}

AppRuntimeEnvironment AppRuntimeEnvironment::current() {
    AppRuntimeEnvironment environment(paths::processHomeDirectory(), std::nullopt,
                                      {variable("XDG_CONFIG_HOME"), variable("XDG_DATA_HOME")});
    const auto toolFolder = [&](const char* name) -> std::optional<std::filesystem::path> {
        const auto value = variable(name);
        if (!value) return std::nullopt;
        std::filesystem::path folder = environment.resolving(value->native());
        if (!folder.is_absolute()) return std::nullopt;
        return folder;
    };
    environment.claudeConfigDirectory = toolFolder("CLAUDE_CONFIG_DIR");
    environment.codexHomeDirectory = toolFolder("CODEX_HOME");
    return environment;
}

std::filesystem::path AppRuntimeEnvironment::resolving(std::string_view path) const {
    if (path.starts_with("~/")) return withoutTrailingSlash(joined(homeDirectory, path.substr(2)));
    return withoutTrailingSlash(std::filesystem::path(path));
}

std::filesystem::path AppRuntimeEnvironment::macApplicationSupportDirectory() const {
    return joined(joined(homeDirectory, "Library"), "Application Support");
}

std::filesystem::path AppRuntimeEnvironment::prepareCursorImportDirectory() const {
    ApplicationSupportFolder::prepare(applicationSupportDirectory,
                                      {kImportsFolderName, kCursorImportFolderName});
    return cursorImportDirectory;
}

std::filesystem::path AppRuntimeEnvironment::libraryFileURL() const {
    return joined(applicationSupportDirectory, "library.sqlite");
}

UserDefaults AppRuntimeEnvironment::standardUserDefaults() const {
    return UserDefaults(
        joined(applicationSupportDirectory, UserDefaults::kFileName),
        [](const std::filesystem::path& folder) { ApplicationSupportFolder::prepare(folder); });
}

}  // namespace tolva
