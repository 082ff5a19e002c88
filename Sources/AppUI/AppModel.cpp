// The application model's construction, its settings subscription and reaction, the bootstrap and
// the QML forms of its state. The operations of each area are in AppModel<Area>.cpp.
#include "AppUI/AppModel.h"

#include <QPointer>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "AppCore/AppIdentity.h"
#include "AppCore/EnumText.h"
#include "AppUI/Dashboard/AnalysisBinding.h"
#include "AppUI/Desktop/QtDesktopServices.h"
#include "AppUI/HandOff/WriterConnectorBinding.h"
#include "AppUI/Library/LibraryServiceBindings.h"
#include "AppUI/LiveSync/FolderWatchBinding.h"
#include "AppUI/Settings/SettingsReaction.h"
#include "Platform/Error.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

// New folders of the application's own: owner-only, like the settings they sit beside.
constexpr unsigned kOwnerOnlyFolderMode = 0700;

QString optionalText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

std::set<SourceKind> allSourceKinds() {
    constexpr auto kinds = allCases<SourceKind>();
    return {kinds.begin(), kinds.end()};
}

// The hosts already given the built-in skill. An installation from before the list was kept gave
// it to every host.
std::vector<SkillHostKind> hostsGivenBundledSkill(const UserDefaults& defaults, bool installedBefore) {
    const std::optional<std::string> stored = defaults.data(AppIdentity::bundledSkillHostsDefaultsKey);
    if (!stored) {
        if (!installedBefore) return {};
        constexpr auto hosts = allCases<SkillHostKind>();
        return {hosts.begin(), hosts.end()};
    }
    std::vector<SkillHostKind> hosts;
    std::string_view rest(*stored);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        if (auto host = enumFromRaw<SkillHostKind>(rest.substr(0, comma))) hosts.push_back(*host);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return hosts;
}

void rememberHostsGivenBundledSkill(UserDefaults& defaults, const std::vector<SkillHostKind>& hosts) {
    std::string text;
    for (SkillHostKind host : hosts) {
        if (!text.empty()) text += ',';
        text += rawValue(host);
    }
    defaults.setData(AppIdentity::bundledSkillHostsDefaultsKey, text);
}

// Creates the folder with its missing parents; an existing folder is no failure.
void createFolder(const std::filesystem::path& folder) {
    if (files::createDirectories(folder, kOwnerOnlyFolderMode)) return;
    std::error_code reason;
    if (std::filesystem::create_directories(folder, reason) || std::filesystem::is_directory(folder)) return;
    throw Error("The folder “" + folder.string() + "” couldn't be created: " + reason.message() + ".");
}

template <class T>
std::shared_ptr<const std::vector<T>> emptyList() {
    return std::make_shared<const std::vector<T>>();
}

}  // namespace

AppModel::AppModel(std::shared_ptr<AppSettingsStore> settingsStore, AppRuntimeEnvironment environment,
                   AppModelServices services, UserDefaults defaults, double retroSummaryCacheTTL,
                   std::optional<std::chrono::milliseconds> liveSyncBackstopInterval, QObject* parent)
    : QObject(parent),
      installations_(emptyList<SourceInstallation>()),
      conversations_(emptyList<ConversationRecord>()),
      conversationProjectGroups_(emptyList<ConversationProjectGroup>()),
      archivedConversations_(emptyList<ConversationRecord>()),
      diagnostics_(emptyList<DiagnosticRecord>()),
      selectedKinds_(allSourceKinds()),
      settingsStore_(settingsStore
                         ? std::move(settingsStore)
                         : std::make_shared<AppSettingsStore>(defaults, environment.settingsFileURL)),
      environment_(std::move(environment)),
      services_(std::move(services)),
      defaults_(std::move(defaults)),
      retroSummaryCacheTTL_(retroSummaryCacheTTL >= 0 ? retroSummaryCacheTTL : 0),  // NaN fails the test too
      liveSyncBackstopInterval_(liveSyncBackstopInterval) {
    completeServices();
    selectedConnectorKind_ = settingsStore_->snapshot().lastUsedConnector;
    showOnboarding_ = !defaults_.boolValue(AppIdentity::firstLaunchExperienceDefaultsKey);
    lastObservedSettingsSnapshot_ = settingsStore_->snapshot();
    openLibrary();
    subscribeToSettings();
}

AppModel::~AppModel() {
    // Nothing may reach the model once it is going: the watcher waits for a delivery under way,
    // pending timers and results check that the model still exists.
    watcher_.reset();
    cancelRetroLoad();
    lifetime_.request_stop();
    for (const auto& running : runningStreams_) {
        if (auto stream = running.lock()) stream->finish();  // its reader ends; the tool runs on
    }
    if (settingsSubscription_) settingsStore_->unsubscribe(*settingsSubscription_);
}

void AppModel::completeServices() {
    AppModelServices& s = services_;
    if (!s.libraryOpener) s.libraryOpener = std::make_shared<TolvaLibraryOpener>();
    if (!s.tasks) s.tasks = std::make_shared<ThreadPoolTasks>();
    if (!s.liveSyncClock) s.liveSyncClock = std::make_shared<BootTimeClock>();
    if (!s.timer) s.timer = std::make_shared<ContinuousTimer>(this);
    if (!s.wallClock) s.wallClock = systemClock();
    if (!s.folderWatching) s.folderWatching = std::make_shared<TolvaFolderWatching>(environment_);
    if (!s.connectorRegistry) s.connectorRegistry = std::make_shared<TolvaConnectorRegistry>();
    if (!s.deepAnalysis) s.deepAnalysis = std::make_shared<TolvaDeepAnalysis>(environment_);
    if (!s.clipboard) s.clipboard = std::make_shared<QtClipboard>();
    if (!s.savePanel) s.savePanel = std::make_shared<QtSavePanel>();
    if (!s.workspace) s.workspace = std::make_shared<DesktopWorkspace>();
}

void AppModel::openLibrary() {
    try {
        // The folder for imported Cursor exports comes first: without it the library stays closed.
        createFolder(environment_.cursorImportDirectory);
        ModelLibrary library = services_.libraryOpener->open(environment_);
        database_ = std::move(library.database);
        syncService_ = std::move(library.syncService);
        queryService_ = std::move(library.queryService);
    } catch (const std::exception& failure) {
        database_.reset();
        syncService_.reset();
        queryService_.reset();
        startupError_ = failure.what();
    }
}

// The store tells a new subscriber the current snapshot at once: that one is already copied. Every
// later snapshot is handled in a later turn of the event loop, one delivery per update, in order;
// a delivery still queued when the model goes is dropped with it.
void AppModel::subscribeToSettings() {
    // Shared: the store keeps its own copy of the subscriber.
    auto isCurrentSnapshot = std::make_shared<bool>(true);
    settingsSubscription_ =
        settingsStore_->subscribe([this, isCurrentSnapshot](const AppSettingsSnapshot& snapshot) {
            if (std::exchange(*isCurrentSnapshot, false)) return;
            QMetaObject::invokeMethod(
                this, [this, snapshot] { receiveSettings(snapshot); }, Qt::QueuedConnection);
        });
}

void AppModel::receiveSettings(const AppSettingsSnapshot& snapshot) {
    AppSettingsSnapshot old = std::exchange(lastObservedSettingsSnapshot_, snapshot);
    handleSettingsChange(old, snapshot);
}

void AppModel::handleSettingsChange(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now) {
    ++settingsRevision_;
    emit settingsChanged();
    selectedConnectorKind_ = now.lastUsedConnector;
    emit selectedConnectorKindChanged();
    switch (settingsReaction(old, now)) {
        case SettingsReaction::refresh:
            refreshAll();
            break;
        case SettingsReaction::reload:
            reloadFromDatabase();
            break;
        case SettingsReaction::resortAndRegroup:
            rearrangeConversations(true);
            break;
        case SettingsReaction::regroup:
            refreshConversationProjectGroups();
            break;
        case SettingsReaction::none:
            break;
    }
}

void AppModel::bootstrap() {
    installBundledSkillIntoNewHosts();
    QPointer<AppModel> self(this);
    reloadFromDatabase([self] {
        if (!self) return;
        self->refreshAll([self] {
            if (self) self->configureWatcher();
        });
    });
}

// Each host is given the skill once, when its tool is first seen here: a copy the user removed
// later stays removed, and a tool installed later gets the skill at the next bootstrap.
void AppModel::installBundledSkillIntoNewHosts() {
    if (!services_.bundledSkillInstaller) return;
    const bool installedBefore = defaults_.boolValue(AppIdentity::didInstallBundledSkillsDefaultsKey);
    std::vector<SkillHostKind> given = hostsGivenBundledSkill(defaults_, installedBefore);
    std::vector<SkillHostKind> fresh;
    for (SkillHostKind host : services_.bundledSkillInstaller->presentHosts(environment_)) {
        if (std::find(given.begin(), given.end(), host) == given.end()) fresh.push_back(host);
    }
    if (installedBefore && fresh.empty()) return;
    try {
        services_.bundledSkillInstaller->ensureInstalled(environment_, fresh);
        given.insert(given.end(), fresh.begin(), fresh.end());
        rememberHostsGivenBundledSkill(defaults_, given);
        defaults_.setBool(AppIdentity::didInstallBundledSkillsDefaultsKey, true);
        skillSyncError_.reset();
    } catch (const std::exception& failure) {
        skillSyncError_ = failure.what();  // nothing is remembered: the next bootstrap tries again
    }
    emit skillsStateChanged();
}

void AppModel::setAnthropicAPIKey(const QString& key) {
    settingsStore_->update(
        [text = key.toStdString()](AppSettingsSnapshot& settings) { settings.anthropicAPIKey = text; });
}

void AppModel::dismissStartupError() {
    startupError_.reset();
    emit startupErrorChanged();
}

void AppModel::setWriterError(std::optional<std::string> error) {
    writerError_ = std::move(error);
    emit writerStateChanged();
}

void AppModel::setWriterStatus(std::string status) {
    writerStatus_ = std::move(status);
    emit writerStateChanged();
    emit writerStatusPublished();
}

void AppModel::setViewMode(ViewMode mode) {
    viewMode_ = mode;
    emit viewModeChanged();
}

QString AppModel::qmlSelectedConversationID() const { return optionalText(selectedConversationID_); }
QStringList AppModel::qmlSelectedKinds() const {
    QStringList kinds;
    for (SourceKind kind : selectedKinds_) kinds << QString::fromUtf8(rawValue(kind).data());
    return kinds;
}
QString AppModel::qmlSelectedConnectorKind() const {
    const std::string_view raw = rawValue(selectedConnectorKind_);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}
QString AppModel::qmlWriterError() const { return optionalText(writerError_); }
QString AppModel::qmlStartupError() const { return optionalText(startupError_); }
QString AppModel::qmlRetroTimeRange() const { return QString::fromUtf8(rawValue(retroTimeRange_).data()); }
QString AppModel::qmlDeepAnalysisError() const { return optionalText(deepAnalysisError_); }
QString AppModel::qmlSelectedSkillID() const { return optionalText(selectedSkillID_); }
QString AppModel::qmlSkillSyncError() const { return optionalText(skillSyncError_); }
QStringList AppModel::qmlArchivedProjectPaths() const {
    QStringList paths;
    for (const std::string& path : archivedProjectPaths()) paths << QString::fromStdString(path);
    return paths;
}

}  // namespace tolva
