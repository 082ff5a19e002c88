#pragma once
// The skills manager's state and actions: the scan of every skill host, the selection and search,
// the skill named elsewhere in the window, the changes of the hosts' skill folders and the
// built-in skill given to newly seen hosts.
//
// The skill hosts' folders are scanned in the background; install, remove, sync and remove-all
// change them on the GUI thread through the skills module's guarded operations and rescan after a
// success. A failure's description goes to `skillSyncError`, which the next success clears.
//
// Lives on the GUI thread, built by the application model, which shows the manager when
// `managerShownChanged` asks.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/SkillHostKind.h"
#include "AppUI/Desktop/DesktopServices.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Library/ModelServices.h"
#include "AppUI/Theme/WindowStatus.h"
#include "Platform/UserDefaults.h"
#include "Skills/SkillCrossToolStatus.h"
#include "Skills/SkillRecord.h"

namespace tolva {

class SkillsFeature : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model creates the skills feature.")

    Q_PROPERTY(
        QString selectedSkillID READ qmlSelectedSkillID WRITE setSelectedSkillID NOTIFY skillsStateChanged)
    Q_PROPERTY(bool isScanningSkills READ isScanningSkills NOTIFY skillsStateChanged)
    Q_PROPERTY(
        QString skillSearchText READ qmlSkillSearchText WRITE setSkillSearchText NOTIFY skillsStateChanged)
    Q_PROPERTY(QString skillSyncError READ qmlSkillSyncError NOTIFY skillsStateChanged)
    Q_PROPERTY(bool showUninstallAllConfirmation READ showUninstallAllConfirmation WRITE
                   setShowUninstallAllConfirmation NOTIFY skillsStateChanged)

public:
    // The services outlive the feature; `defaults` is the model's and outlives it too. The
    // window's status line hears of what the desktop could not show.
    SkillsFeature(std::shared_ptr<BackgroundTasks> tasks, std::shared_ptr<Workspace> workspace,
                  const AppRuntimeEnvironment& environment, WindowStatus& status, QObject* parent = nullptr);

    // Each host is given the built-in skill once, when its tool is first seen here (remembered in
    // `defaults`): a copy the user removed later stays removed. A failure goes to
    // `skillSyncError` and nothing is remembered, so the next call tries again.
    void installBundledSkillIntoNewHosts(BundledSkillInstaller& installer, UserDefaults& defaults);

    // Shows the skills manager; scans when no skills are loaded yet.
    Q_INVOKABLE void showSkillsManager();
    // Back to the conversations; a running scan goes on.
    Q_INVOKABLE void hideSkillsManager();
    // Scans every host in the background and publishes the records, the statuses and the end of
    // the scan together. A newer scan supersedes one still running, whose result is dropped. A
    // skill that `showSkill` could not find yet is selected when the scan ends, if found.
    Q_INVOKABLE void scanSkills();
    // Opens the manager on the skill the name stands for: its lookup key ("$Tolva", "/tolva",
    // "plugin:tolva" and "gstack-tolva" all give tolva) is matched against each status's names,
    // identifiers and folder names. Found: selected, and the search emptied. Not found: nothing
    // selected, the name as search text, and the next scan tries again (one is started when no
    // skills are loaded and none runs). A blank name only opens the manager.
    Q_INVOKABLE void showSkill(const QString& name);
    void showSkill(const std::string& name);
    // Copies the record's skill folder into the host's skills folder.
    void installSkill(const SkillRecord& record, SkillHostKind host);
    // Removes the record's folder. The selection stays: it names a skill, not one host's copy, and
    // the pane shows the overview once a rescan no longer lists the skill.
    void removeSkill(const SkillRecord& record);
    // Installs the record's skill into every host that has no record of it; hosts done before a
    // failure keep their copy.
    void syncSkillToAll(const SkillRecord& record);
    // Removes every record, going on after failures ("Failed to remove <n> skill(s): …"), clears
    // the selection and rescans.
    Q_INVOKABLE void removeAllSkills();
    // Shows the record's SKILL.md selected in the file manager.
    void revealSkillFile(const SkillRecord& record);
    // Opens the status's page in the web skills directory, or its GitHub address, with the default
    // handler; nothing when the skills module gives the status no such address. When nothing could
    // open it, the status line says so.
    void openSkillDirectoryPage(const SkillCrossToolStatus& status);
    void openSkillGitHubPage(const SkillCrossToolStatus& status);
    // The views' two-way bindings: the search text, the selection (an empty text selects none) and
    // the uninstall-all confirmation.
    Q_INVOKABLE void setSkillSearchText(const QString& text);
    void setSkillSearchText(std::string text);
    Q_INVOKABLE void setSelectedSkillID(const QString& id);
    void setSelectedSkillID(std::optional<std::string> id);
    Q_INVOKABLE void setShowUninstallAllConfirmation(bool show);
    // The statuses whose name, description or id, lower-cased, holds the search text lower-cased
    // (not trimmed), in their order; all of them while the search text is empty.
    std::vector<SkillCrossToolStatus> filteredSkillStatuses() const;
    // The first status whose id is the selection, searched among all statuses (a skill the search
    // hides stays shown); null without one. Valid until the next scan publishes.
    const SkillCrossToolStatus* selectedSkillStatus() const;

    const std::vector<SkillRecord>& skills() const { return skills_; }
    const std::vector<SkillCrossToolStatus>& skillCrossToolStatuses() const {
        return skillCrossToolStatuses_;
    }
    const std::optional<std::string>& selectedSkillID() const { return selectedSkillID_; }
    bool isScanningSkills() const { return isScanningSkills_; }
    const std::string& skillSearchText() const { return skillSearchText_; }
    const std::optional<std::string>& skillSyncError() const { return skillSyncError_; }
    bool showUninstallAllConfirmation() const { return showUninstallAllConfirmation_; }

signals:
    // The window should show the manager (true) or the conversations (false).
    void managerShownChanged(bool shown);
    // The selection, the search text, the scanning flag, the error or the confirmation changed;
    // also after every `skillListsChanged`.
    void skillsStateChanged();
    // A scan published its records and statuses.
    void skillListsChanged();

private:
    bool selectSkill(const std::optional<std::string>& lookupKey);
    void applyPendingSkillSelection();
    // Runs a change of the skill folders: its failure goes to `skillSyncError`; a success clears
    // it and rescans.
    void changeSkillFolders(const std::function<void()>& change);
    void openAddress(const std::string& address);

    QString qmlSelectedSkillID() const;
    QString qmlSkillSearchText() const { return QString::fromStdString(skillSearchText_); }
    QString qmlSkillSyncError() const;

    std::shared_ptr<BackgroundTasks> tasks_;
    std::shared_ptr<Workspace> workspace_;
    const AppRuntimeEnvironment& environment_;
    WindowStatus& status_;

    std::vector<SkillRecord> skills_;
    std::vector<SkillCrossToolStatus> skillCrossToolStatuses_;
    std::optional<std::string> selectedSkillID_;
    bool isScanningSkills_ = false;
    std::string skillSearchText_;
    std::optional<std::string> skillSyncError_;
    bool showUninstallAllConfirmation_ = false;

    // Skill scans: only the newest publishes. A skill to select when the next scan ends, and the
    // search text to show when it is not found then.
    std::uint64_t skillScanGeneration_ = 0;
    std::optional<std::string> pendingSelectedSkillLookupKey_;
    std::optional<std::string> pendingSelectedSkillSearchText_;
};

}  // namespace tolva
