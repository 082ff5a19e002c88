// The application model's construction with its features and the hosts that join them, the
// bootstrap and the start-up error. Each feature's operations are beside its header.
#include "AppUI/AppModel.h"

#include <QPointer>
#include <exception>
#include <string>

#include "AppUI/Dashboard/AnalysisBinding.h"
#include "AppUI/Desktop/QtDesktopServices.h"
#include "AppUI/HandOff/WriterConnectorBinding.h"
#include "AppUI/Library/LibraryServiceBindings.h"
#include "AppUI/LiveSync/FolderWatchBinding.h"
#include "AppUI/Theme/QtText.h"
#include "Platform/Error.h"

namespace tolva {
AppModel::AppModel(std::shared_ptr<AppSettingsStore> settingsStore, AppRuntimeEnvironment environment,
                   AppModelServices services, UserDefaults defaults, double retroSummaryCacheTTL,
                   std::optional<std::chrono::milliseconds> liveSyncBackstopInterval, QObject* parent)
    : QObject(parent),
      settingsStore_(settingsStore
                         ? std::move(settingsStore)
                         : std::make_shared<AppSettingsStore>(defaults, environment.settingsFileURL)),
      environment_(std::move(environment)),
      services_(std::move(services)),
      defaults_(std::move(defaults)),
      status_(std::make_unique<WindowStatus>()) {
    completeServices();
    skills_ = std::make_unique<SkillsFeature>(services_.tasks, services_.workspace, environment_, *status_);
    connect(skills_.get(), &SkillsFeature::managerShownChanged, this,
            [this](bool shown) { setViewMode(shown ? ViewMode::skills : ViewMode::conversations); });
    openLibrary();
    LibraryHost libraryHost{[this] { return viewMode_ == ViewMode::conversations; },
                            [this] { setViewMode(ViewMode::conversations); },
                            [this] { handOff_->syncConnectorSelectionFromConversation(); },
                            [this] { handOff_->clearComposer(); },
                            [this] { liveSync_->configureLiveSyncBackstop(); },
                            [this] { liveSync_->configureWatcher(); }};
    library_ = std::make_unique<LibraryFeature>(
        LibraryServices{services_.tasks, database_, syncService_, settingsStore_, services_.liveSyncClock,
                        services_.clipboard, services_.savePanel, services_.workspace},
        std::move(libraryHost), environment_, *status_);
    AnalysisHost analysisHost{
        [this] { return library_->currentConversationQuery(); },
        [this] { return viewMode_ == ViewMode::analysis; },
        [this](bool shown) { setViewMode(shown ? ViewMode::analysis : ViewMode::conversations); },
        [this](std::string error) { status_->setWriterError(std::move(error)); }};
    analysis_ = std::make_unique<AnalysisFeature>(
        AnalysisServices{services_.tasks, services_.wallClock, services_.deepAnalysis, database_,
                         queryService_, settingsStore_},
        std::move(analysisHost), environment_, retroSummaryCacheTTL);
    LiveSyncHost liveSyncHost{[this] { return library_->sharedInstallations(); },
                              [this](std::function<void()> done) { library_->refreshAll(std::move(done)); },
                              [this] { return library_->isRefreshing(); },
                              [this] { return library_->lastRefreshCompletedInstant(); }};
    liveSync_ = std::make_unique<LiveSyncFeature>(
        LiveSyncServices{services_.tasks, services_.timer, services_.liveSyncClock, services_.folderWatching,
                         database_, liveSyncBackstopInterval},
        std::move(liveSyncHost), environment_);
    settings_ = std::make_unique<SettingsFeature>(settingsStore_, services_.timer, defaults_);
    connect(settings_.get(), &SettingsFeature::settingsChanged, this, &AppModel::settingsChanged);
    connect(settings_.get(), &SettingsFeature::settingsChanged, library_.get(),
            &LibraryFeature::archivedProjectPathsChanged);
    connect(settings_.get(), &SettingsFeature::settingsReplaced, this,
            [this](const AppSettingsSnapshot& old, const AppSettingsSnapshot& now) {
                // A changed last used connector is taken up (the person's pick has chosen it
                // already); any other update leaves the tool the conversation brought or the person
                // picked.
                if (now.lastUsedConnector != old.lastUsedConnector)
                    handOff_->followLastUsedConnector(now.lastUsedConnector);
                library_->followSettings(old, now);
            });
    connect(settings_.get(), &SettingsFeature::onboardingFinished, analysis_.get(),
            &AnalysisFeature::prepareRetro);
    // The dashboard shows the conversations the sidebar's filter admits, whenever it changes.
    for (auto filterChanged : {&LibraryFeature::searchTextChanged, &LibraryFeature::selectedKindsChanged})
        connect(library_.get(), filterChanged, analysis_.get(), &AnalysisFeature::followFilter);
    handOff_ = std::make_unique<HandOffFeature>(
        HandOffServices{services_.tasks, services_.wallClock, services_.connectorRegistry, database_,
                        settingsStore_},
        *library_, *settings_, *status_);
    // Settings the file could not give are not what the user set, and a key the file could not take
    // stays where it was: the window says so from the start, and again at each save that fails.
    std::string settingsProblems;
    for (const auto& problem : {settingsStore_->loadProblem(), settingsStore_->saveProblem()})
        if (problem) settingsProblems += (settingsProblems.empty() ? "" : " ") + *problem;
    if (!settingsProblems.empty()) status_->setWriterError(settingsProblems);
    connect(settings_.get(), &SettingsFeature::settingsChanged, this, [this] {
        if (const auto& problem = settingsStore_->saveProblem()) status_->setWriterError(*problem);
    });
}

AppModel::~AppModel() {
    // Nothing may reach the model once it is going: the watcher waits for a delivery under way,
    // pending timers and results check that the model still exists.
    liveSync_.reset();
    analysis_.reset();
    handOff_.reset();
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
        // It is made, like every folder and file of the window's own, as the command makes the
        // library's: never through a link.
        environment_.prepareCursorImportDirectory();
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

void AppModel::bootstrap() {
    if (services_.bundledSkillInstaller)
        skills_->installBundledSkillIntoNewHosts(*services_.bundledSkillInstaller, defaults_);
    QPointer<AppModel> self(this);
    library_->reloadFromDatabase([self] {
        if (!self) return;
        self->library_->refreshAll([self] {
            if (self) self->liveSync_->configureWatcher();
        });
    });
}

void AppModel::dismissStartupError() {
    startupError_.reset();
    emit startupErrorChanged();
}

void AppModel::setViewMode(ViewMode mode) {
    viewMode_ = mode;
    emit viewModeChanged();
}

QString AppModel::qmlStartupError() const { return optionalQtText(startupError_); }

}  // namespace tolva
