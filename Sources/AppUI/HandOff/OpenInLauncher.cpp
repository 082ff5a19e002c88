#include "AppUI/HandOff/OpenInLauncher.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>

#include "AppUI/Desktop/ApplicationIconProvider.h"
#include "AppUI/Desktop/DesktopDefaultApplications.h"
#include "AppUI/Theme/QtText.h"

namespace tolva {
ProgramLauncher detachedProgramLauncher() {
    return [](const std::vector<std::string>& command, const std::filesystem::path& workingFolder) {
        if (command.empty()) return false;
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i) arguments << qtText(command[i]);
        return QProcess::startDetached(qtText(command.front()), arguments, qtText(workingFolder.string()));
    };
}

OpenInLauncherDestination::OpenInLauncherDestination(std::string id, std::string displayName,
                                                     std::string fallbackSymbolName,
                                                     std::optional<std::string> applicationPath,
                                                     std::string iconName, ProgramLauncher launcher)
    : id_(std::move(id)),
      displayName_(std::move(displayName)),
      fallbackSymbolName_(std::move(fallbackSymbolName)),
      applicationPath_(std::move(applicationPath)),
      iconName_(std::move(iconName)),
      launcher_(std::move(launcher)) {}

std::optional<std::string> OpenInLauncherDestination::open(const std::filesystem::path& folder) const {
    const auto failure = [&](const std::string& reason) {
        return "Couldn't open \u201c" + folder.string() + "\u201d in " + displayName_ + ": " + reason + ".";
    };
    if (auto problem = launchFolderProblem(folder)) return failure(*problem);
    std::optional<DesktopEntry> entry;
    if (applicationPath_ && launcher_) {
        entry = DesktopEntry::read(*applicationPath_);
        if (!entry) entry = DesktopEntry::program(*applicationPath_);
    }
    if (!entry || entry->hidden) return failure(displayName_ + " is no longer installed");
    const auto command = desktopEntryCommand(*entry, folder);
    if (!command) return failure("its desktop entry cannot open a folder");
    if (!launcher_(*command, folder))
        return failure("\u201c" + command->front() + "\u201d couldn't be started");
    return std::nullopt;
}

std::size_t OpenInLauncherDestination::hash() const {
    std::size_t seed = std::hash<std::string>{}(id_);
    const std::size_t path = applicationPath_ ? (std::hash<std::string>{}(*applicationPath_) ^ 1) : 0;
    return seed * 31 + path;
}

namespace OpenInLauncherCatalog {

const std::vector<ApplicationDescriptor>& applicationDescriptors() {
    static const std::vector<ApplicationDescriptor> descriptors = {
        {"cursor", "Cursor", "cursorarrow.motionlines.click", {"Cursor"}},
        {"zed", "Zed", "square.and.pencil", {"Zed"}},
        {"finder", "Files", "folder", {}, DesktopRole::fileManager},
        {"terminal", "Terminal", "terminal", {}, DesktopRole::terminal},
        {"iterm2", "iTerm2", "terminal.fill", {"iTerm2", "iTerm"}},
        {"warp", "Warp", "paperplane", {"Warp"}},
        {"xcode", "Xcode", "hammer", {"Xcode"}},
    };
    return descriptors;
}

std::optional<DesktopEntry> resolveApplication(const ApplicationDescriptor& descriptor,
                                               const std::vector<DesktopEntry>& entries,
                                               const DesktopEnvironment& environment) {
    switch (descriptor.role) {
        case DesktopRole::fileManager:
            return defaultFileManager(entries, environment);
        case DesktopRole::terminal:
            return defaultTerminal(entries, environment);
        case DesktopRole::none:
            break;
    }
    for (const std::string& name : descriptor.lookupNames) {
        for (const DesktopEntry& entry : entries) {
            if (desktopEntryHasName(entry, name) && isDesktopEntryLaunchable(entry, environment))
                return entry;
        }
    }
    return std::nullopt;
}

std::vector<OpenInLauncherDestination> resolveDestinations(const DesktopEnvironment& environment,
                                                           ProgramLauncher launcher) {
    const std::vector<DesktopEntry> entries = scanDesktopEntries(environment);
    std::vector<OpenInLauncherDestination> destinations;
    for (const ApplicationDescriptor& descriptor : applicationDescriptors()) {
        if (auto entry = resolveApplication(descriptor, entries, environment)) {
            // The desktop's own applications go by their own names ("Files", "Konsole").
            const bool ownName = descriptor.role != DesktopRole::none && !entry->name.empty();
            destinations.emplace_back(descriptor.id, ownName ? entry->name : descriptor.displayName,
                                      descriptor.fallbackSymbolName, entry->file.string(), entry->icon,
                                      launcher);
        }
    }
    return destinations;
}

const std::vector<OpenInLauncherDestination>& destinations() {
    static const std::vector<OpenInLauncherDestination> resolved =
        resolveDestinations(DesktopEnvironment::current());
    return resolved;
}

}  // namespace OpenInLauncherCatalog

OpenInLauncherModel::OpenInLauncherModel(QObject* parent)
    : OpenInLauncherModel(OpenInLauncherCatalog::destinations(), parent) {}

OpenInLauncherModel::OpenInLauncherModel(std::vector<OpenInLauncherDestination> destinations, QObject* parent)
    : QObject(parent), destinations_(std::move(destinations)) {}

void OpenInLauncherModel::setAppModel(AppModel* model) {
    if (appModel_ == model) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    appModel_ = model;
    if (model) {
        connections_.push_back(connect(&model->library(), &LibraryFeature::conversationDetailChanged, this,
                                       &OpenInLauncherModel::conversationChanged));
        connections_.push_back(
            connect(model, &AppModel::viewModeChanged, this, &OpenInLauncherModel::conversationChanged));
    }
    emit appModelChanged();
    emit conversationChanged();
}

QVariantList OpenInLauncherModel::destinations() const {
    QVariantList list;
    for (const OpenInLauncherDestination& destination : destinations_) {
        list << QVariantMap{
            {QStringLiteral("id"), qtText(destination.id())},
            {QStringLiteral("displayName"), qtText(destination.displayName())},
            {QStringLiteral("fallbackSymbolName"), qtText(destination.fallbackSymbolName())},
            {QStringLiteral("iconSource"), ApplicationIconProvider::source(destination.iconName())},
        };
    }
    return list;
}

bool OpenInLauncherModel::canOpenConversation() const {
    if (!appModel_) return false;
    const auto conversation = appModel_->library().activeConversationForCurrentView();
    return conversation && appModel_->library().canOpenConversationLocation(*conversation);
}

void OpenInLauncherModel::openConversation(const QString& destinationID) {
    if (!appModel_) return;
    const auto conversation = appModel_->library().activeConversationForCurrentView();
    if (!conversation) return;
    const std::string id = destinationID.toStdString();
    for (const OpenInLauncherDestination& destination : destinations_) {
        if (destination.id() == id)
            return appModel_->library().openConversationLocation(*conversation, destination);
    }
}

}  // namespace tolva
