#pragma once
// The open-in launcher: a fixed catalogue of seven applications that can open a conversation's
// folder, resolved once per process into those installed here, each a destination that opens a
// folder with its application. On this desktop an application is its desktop entry (DesktopEntry):
// looked up by the catalogue's names among the XDG data folders' entries, or, for the file manager
// and the terminal, the desktop's default ones, named as the desktop names them; it is started
// without a shell, in the folder it opens.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppUI/AppModel.h"
#include "AppUI/Desktop/DesktopEntry.h"
#include "AppUI/Desktop/DesktopServices.h"

namespace tolva {

// Starts a program detached with its arguments (no shell) in a working folder; false when it
// could not be started.
using ProgramLauncher =
    std::function<bool(const std::vector<std::string>& command, const std::filesystem::path& workingFolder)>;
// QProcess::startDetached.
ProgramLauncher detachedProgramLauncher();

class OpenInLauncherDestination final : public OpenInDestination {
public:
    OpenInLauncherDestination(std::string id, std::string displayName, std::string fallbackSymbolName,
                              std::optional<std::string> applicationPath, std::string iconName = {},
                              ProgramLauncher launcher = detachedProgramLauncher());

    const std::string& id() const { return id_; }
    const std::string& displayName() const { return displayName_; }
    const std::string& fallbackSymbolName() const { return fallbackSymbolName_; }
    // The application's desktop entry, or the program that stands for it (the system's terminal).
    const std::optional<std::string>& applicationPath() const { return applicationPath_; }
    // Its Icon: a theme icon name or a file; empty without one.
    const std::string& iconName() const { return iconName_; }

    // Opens the folder with the application (its entry read again now), in that folder. Opens
    // nothing, and says why ("Couldn't open “<folder>” in <name>: <reason>."), for a folder that
    // may not be handed over (launchFolderProblem: a relative or missing one), a destination
    // without an application, an entry that no longer reads or cannot open a folder, and a program
    // that does not start.
    std::optional<std::string> open(const std::filesystem::path& folder) const override;

    // By id and application path only.
    bool operator==(const OpenInLauncherDestination& other) const {
        return id_ == other.id_ && applicationPath_ == other.applicationPath_;
    }
    std::size_t hash() const;

private:
    std::string id_;
    std::string displayName_;
    std::string fallbackSymbolName_;
    std::optional<std::string> applicationPath_;
    std::string iconName_;
    ProgramLauncher launcher_;
};

namespace OpenInLauncherCatalog {

// The applications the desktop chooses itself.
enum class DesktopRole { none, fileManager, terminal };

struct ApplicationDescriptor {
    std::string id;
    std::string displayName;  // for a role: when the desktop's application has no name
    std::string fallbackSymbolName;
    std::vector<std::string> lookupNames;
    DesktopRole role = DesktopRole::none;
};

// Cursor, Zed, the file manager ("finder"), the terminal ("terminal"), iTerm2, Warp, Xcode, in
// this order.
const std::vector<ApplicationDescriptor>& applicationDescriptors();

// The installed applications, in catalogue order.
std::vector<OpenInLauncherDestination> resolveDestinations(
    const DesktopEnvironment& environment, ProgramLauncher launcher = detachedProgramLauncher());
// The descriptor's application: the desktop's application of its role, else the first launchable
// entry found by each look-up name in turn; none otherwise.
std::optional<DesktopEntry> resolveApplication(const ApplicationDescriptor& descriptor,
                                               const std::vector<DesktopEntry>& entries,
                                               const DesktopEnvironment& environment);

// The destinations of this process's desktop, resolved the first time they are asked for (on any
// thread, once) and never again.
const std::vector<OpenInLauncherDestination>& destinations();

}  // namespace OpenInLauncherCatalog

// The launcher as the conversation toolbar shows it (QML: OpenInLauncher { appModel }): the
// destinations, whether the displayed conversation has a folder to open (an absolute one that
// exists when the conversation is shown), and opening it, a failure told in the status line.
class OpenInLauncherModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OpenInLauncher)
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    // {id, displayName, fallbackSymbolName, iconSource} per destination; the icon source is empty
    // without an icon.
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(bool canOpenConversation READ canOpenConversation NOTIFY conversationChanged)

public:
    // Over the process's catalogue.
    explicit OpenInLauncherModel(QObject* parent = nullptr);
    OpenInLauncherModel(std::vector<OpenInLauncherDestination> destinations, QObject* parent = nullptr);

    AppModel* appModel() const { return appModel_; }
    void setAppModel(AppModel* model);
    QVariantList destinations() const;
    bool canOpenConversation() const;

    // Opens the displayed conversation's folder with the destination of that id.
    Q_INVOKABLE void openConversation(const QString& destinationID);

signals:
    void appModelChanged();
    void conversationChanged();

private:
    std::vector<OpenInLauncherDestination> destinations_;
    QPointer<AppModel> appModel_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace tolva
