#pragma once
// What the settings window asks of the application model besides its state: the archive lists it
// restores from, and the Cursor import. The model is reached by SettingsModelBridge; tests give a
// fake. GUI thread only.
#include <filesystem>
#include <string>
#include <vector>

namespace tolva {

class SettingsActions {
public:
    virtual ~SettingsActions() = default;
    // The archived project folders, ordered by display name ignoring case, then by path.
    virtual std::vector<std::string> archivedProjectPaths() = 0;
    // The folder's label when the user set one, else its default name.
    virtual std::string projectFolderDisplayName(const std::string& path) = 0;
    virtual void unarchiveProjectFolder(const std::string& path) = 0;
    virtual void unarchiveConversation(const std::string& stableID) = 0;
    // Copies the files into the Cursor import folder, then refreshes every source; a failure ends
    // up in the model's error text.
    virtual void importCursorMarkdownFiles(const std::vector<std::filesystem::path>& files) = 0;
};

}  // namespace tolva
