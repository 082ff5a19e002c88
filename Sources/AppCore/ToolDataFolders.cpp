/*
 * Builds the candidate folders where another application keeps its data: the Application Support
 * location first, then the XDG configuration or data home. preferred picks the first of them that
 * exists.
 */
#include "AppCore/ToolDataFolders.h"

#include "Platform/Files.h"
#include "Platform/PathText.h"

namespace tolva::ToolDataFolders {

namespace fs = std::filesystem;

// Both entries are always made, whatever the system, and the caller chooses between them.
std::vector<fs::path> configFolders(const AppRuntimeEnvironment& environment, std::string_view name,
                                    std::string_view linuxName) {
    return {paths::join(environment.macApplicationSupportDirectory().native(), name),
            paths::join(environment.configHomeDirectory.native(), linuxName)};
}

std::vector<fs::path> dataFolders(const AppRuntimeEnvironment& environment, std::string_view name) {
    return {paths::join(environment.macApplicationSupportDirectory().native(), name),
            paths::join(environment.dataHomeDirectory.native(), name)};
}

std::vector<fs::path> claudeApp(const AppRuntimeEnvironment& environment) {
    return configFolders(environment, "Claude", "Claude");
}

fs::path preferred(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        if (files::status(folder).exists) return folder;
    }
    // No folder exists: the last is returned; an empty list gives an empty path.
    return folders.empty() ? fs::path() : folders.back();
}

}  // namespace tolva::ToolDataFolders
