#pragma once
// The settings window's SettingsActions over the application model's library feature, which
// offers them as invokable members and properties: archivedProjectPaths (a list of paths),
// projectFolderDisplayName(path), unarchiveProjectFolder(path), unarchiveConversation(id) and
// importCursorMarkdownFiles(paths). They are reached by name, like the analysis view's actions
// (AnalysisModelBridge.h); a model without one of them answers nothing and ignores the call.
#include <QPointer>

#include "AppUI/Settings/SettingsActions.h"

class QObject;

namespace tolva {

class SettingsModelBridge final : public SettingsActions {
public:
    explicit SettingsModelBridge(QObject* model) : model_(model) {}

    std::vector<std::string> archivedProjectPaths() override;
    std::string projectFolderDisplayName(const std::string& path) override;
    void unarchiveProjectFolder(const std::string& path) override;
    void unarchiveConversation(const std::string& stableID) override;
    void importCursorMarkdownFiles(const std::vector<std::filesystem::path>& files) override;

private:
    QPointer<QObject> model_;
};

}  // namespace tolva
