// The application model's construction with its features, its reaction to the settings, the
// bootstrap and the QML forms of its state. The operations of each area it still holds are in
// AppModel<Area>.cpp; each feature's are beside its header.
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
#include "AppUI/Theme/QtText.h"
#include "Platform/Error.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

// New folders of the application's own: owner-only, like the settings they sit beside.
constexpr unsigned kOwnerOnlyFolderMode = 0700;

std::set<SourceKind> allSourceKinds() {
    constexpr auto kinds = allCases<SourceKind>();
    return {kinds.begin(), kinds.end()};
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
      defaults_(std::move(defaults)) {
    completeServices();
    skills_ = std::make_unique<SkillsFeature>(services_.tasks, services_.workspace, environment_);
    connect(skills_.get(), &SkillsFeature::managerShownChanged, this,
            [this](bool shown) { setViewMode(shown ? ViewMode::skills : ViewMode::conversations); });
    selectedConnectorKind_ = settingsStore_->snapshot().lastUsedConnector;
    openLibrary();
    AnalysisHost analysisHost{
        [this] { return currentConversationQuery(); }, [this] { return viewMode_ == ViewMode::analysis; },
        [this](bool shown) { setViewMode(shown ? ViewMode::analysis : ViewMode::conversations); },
        [this](std::string error) { setWriterError(std::move(error)); }};
    analysis_ = std::make_unique<AnalysisFeature>(
        AnalysisServices{services_.tasks, services_.wallClock, services_.deepAnalysis, database_,
                         queryService_, settingsStore_},
        std::move(analysisHost), environment_, retroSummaryCacheTTL);
    LiveSyncHost liveSyncHost{[this] { return installations_; },
                              [this](std::function<void()> done) { refreshAll(std::move(done)); },
                              [this] { return isRefreshing_; },
                              [this] { return lastRefreshCompletedInstant_; }};
    liveSync_ = std::make_unique<LiveSyncFeature>(
        LiveSyncServices{services_.tasks, services_.timer, services_.liveSyncClock, services_.folderWatching,
                         database_, liveSyncBackstopInterval},
        std::move(liveSyncHost), environment_);
    settings_ = std::make_unique<SettingsFeature>(settingsStore_, services_.timer, defaults_);
    connect(settings_.get(), &SettingsFeature::settingsChanged, this, &AppModel::settingsChanged);
    connect(settings_.get(), &SettingsFeature::settingsReplaced, this, &AppModel::handleSettingsChange);
    connect(settings_.get(), &SettingsFeature::onboardingFinished, analysis_.get(),
            &AnalysisFeature::prepareRetro);
}

AppModel::~AppModel() {
    // Nothing may reach the model once it is going: the watcher waits for a delivery under way,
    // pending timers and results check that the model still exists.
    liveSync_.reset();
    analysis_.reset();
    lifetime_.request_stop();
    for (const auto& running : runningStreams_) {
        if (auto stream = running.lock()) stream->finish();  // its reader ends; the tool runs on
    }
    settings_.reset();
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

void AppModel::handleSettingsChange(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now) {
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
    if (services_.bundledSkillInstaller)
        skills_->installBundledSkillIntoNewHosts(*services_.bundledSkillInstaller, defaults_);
    QPointer<AppModel> self(this);
    reloadFromDatabase([self] {
        if (!self) return;
        self->refreshAll([self] {
            if (self) self->liveSync_->configureWatcher();
        });
    });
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

QString AppModel::qmlSelectedConversationID() const { return optionalQtText(selectedConversationID_); }
QStringList AppModel::qmlSelectedKinds() const {
    QStringList kinds;
    for (SourceKind kind : selectedKinds_) kinds << QString::fromUtf8(rawValue(kind).data());
    return kinds;
}
QString AppModel::qmlSelectedConnectorKind() const {
    const std::string_view raw = rawValue(selectedConnectorKind_);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}
QString AppModel::qmlWriterError() const { return optionalQtText(writerError_); }
QString AppModel::qmlStartupError() const { return optionalQtText(startupError_); }
QStringList AppModel::qmlArchivedProjectPaths() const {
    QStringList paths;
    for (const std::string& path : archivedProjectPaths()) paths << QString::fromStdString(path);
    return paths;
}

}  // namespace tolva
