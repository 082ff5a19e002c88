#pragma once
// The application model: the root object behind the window. It owns the settings store, the folder
// layout and the library services, opens the library, and builds the feature objects (the window's
// status, library and selection, hand-off, analysis, live sync, settings and onboarding, skills)
// that the window reaches as its constant properties; the features talk to one another only
// through the narrow hosts and signals the model gives them. The model itself holds the view mode
// and the start-up: the bootstrap and the error of a library that could not be opened. Views read
// the properties and call the operations, and hold only transient state of their own.
//
// Threads: the model and its features live on the GUI thread; every property changes there.
// Library work, syncs, transcript formatting, reports, seeds, file copies and the deep analysis
// run on worker threads (BackgroundTasks) over the services, which outlive any work still running;
// results come back to the GUI thread, a result that a newer request superseded is dropped, and
// everything is dropped once the model is gone.
//
// Failures: nothing is thrown out of the model. A library that cannot be opened leaves the model
// without services for the life of the process and its reason in `startupError`; later failures
// end up in the status's `writerError` (library, sync, send, report, copy and export), the
// analysis feature's `deepAnalysisError` or the skills feature's `skillSyncError`.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "AppUI/Dashboard/AnalysisFeature.h"
#include "AppUI/Desktop/DesktopServices.h"
#include "AppUI/HandOff/HandOffFeature.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Library/LibraryFeature.h"
#include "AppUI/Library/ModelServices.h"
#include "AppUI/LiveSync/LiveSyncFeature.h"
#include "AppUI/LiveSync/MonotonicClock.h"
#include "AppUI/LiveSync/Timer.h"
#include "AppUI/Settings/SettingsFeature.h"
#include "AppUI/Skills/SkillsFeature.h"
#include "AppUI/Theme/WindowStatus.h"
#include "Platform/Date.h"
#include "Platform/UserDefaults.h"

namespace tolva {

// What the model is built over besides the settings and the folder layout. Every member left
// empty but `bundledSkillInstaller` is given the real implementation (the libraries, the watcher,
// the five connectors, the messages API, the desktop, a worker pool, the continuous clock and
// timer, the system clock); an empty `bundledSkillInstaller` means no built-in skill to install.
struct AppModelServices {
    std::shared_ptr<ModelLibraryOpener> libraryOpener;
    std::shared_ptr<BundledSkillInstaller> bundledSkillInstaller;
    std::shared_ptr<BackgroundTasks> tasks;
    // The continuous clock of the live sync: it keeps counting while the computer sleeps.
    std::shared_ptr<const MonotonicClock> liveSyncClock;
    // Sleeps measured on that clock (backstop, sidebar width, onboarding).
    std::shared_ptr<Timer> timer;
    // The wall clock: report cache ages, link dates, report time ranges.
    std::shared_ptr<const Clock> wallClock;
    std::shared_ptr<ModelFolderWatching> folderWatching;
    std::shared_ptr<ModelConnectorRegistry> connectorRegistry;
    std::shared_ptr<ModelDeepAnalysis> deepAnalysis;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<SavePanel> savePanel;
    std::shared_ptr<Workspace> workspace;
};

class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the model.")

    Q_PROPERTY(QString startupError READ qmlStartupError NOTIFY startupErrorChanged)
    Q_PROPERTY(ViewMode viewMode READ viewMode NOTIFY viewModeChanged)
    // The features, each built with the model and living as long as it.
    Q_PROPERTY(tolva::WindowStatus* status READ statusFeature CONSTANT)
    Q_PROPERTY(tolva::LibraryFeature* library READ libraryFeature CONSTANT)
    Q_PROPERTY(tolva::HandOffFeature* handOff READ handOffFeature CONSTANT)
    Q_PROPERTY(tolva::AnalysisFeature* analysis READ analysisFeature CONSTANT)
    Q_PROPERTY(tolva::LiveSyncFeature* liveSync READ liveSyncFeature CONSTANT)
    Q_PROPERTY(tolva::SettingsFeature* settings READ settingsFeature CONSTANT)
    Q_PROPERTY(tolva::SkillsFeature* skills READ skillsFeature CONSTANT)

public:
    enum class ViewMode { conversations, analysis, skills };
    Q_ENUM(ViewMode)

    // Builds the model and opens the library; never fails (see `startupError`). Without a settings
    // store the model makes one over `defaults` and the environment's settings file. A cache
    // lifetime below 0 or NaN counts as 0; an absent backstop interval means no backstop.
    AppModel(std::shared_ptr<AppSettingsStore> settingsStore, AppRuntimeEnvironment environment,
             AppModelServices services, UserDefaults defaults, double retroSummaryCacheTTL,
             std::optional<std::chrono::milliseconds> liveSyncBackstopInterval, QObject* parent = nullptr);
    // Stops the watcher, the backstop, the tools' event streams and every pending result; work
    // already running finishes on its worker and is dropped.
    ~AppModel() override;

    // Called when the window is shown: installs the built-in skill once (remembered in user
    // defaults), then shows what the library holds, imports every source and watches the
    // sources' folders. Returns after the skill step; the library work goes on in the background.
    Q_INVOKABLE void bootstrap();
    // The start-up alert's button.
    Q_INVOKABLE void dismissStartupError();

    const std::optional<std::string>& startupError() const { return startupError_; }
    ViewMode viewMode() const { return viewMode_; }
    WindowStatus& status() const { return *status_; }
    LibraryFeature& library() const { return *library_; }
    HandOffFeature& handOff() const { return *handOff_; }
    AnalysisFeature& analysis() const { return *analysis_; }
    LiveSyncFeature& liveSync() const { return *liveSync_; }
    SettingsFeature& settings() const { return *settings_; }
    SkillsFeature& skills() const { return *skills_; }

    AppSettingsStore& settingsStore() const { return *settingsStore_; }
    // The wall clock the model reads; views that show ages measure them by it too.
    const Clock& wallClock() const { return *services_.wallClock; }
    const AppRuntimeEnvironment& environment() const { return environment_; }
    // The desktop's file manager, web browser and default applications.
    Workspace& workspace() const { return *services_.workspace; }
    // The services of the open library; all absent when it could not be opened.
    bool hasLibrary() const { return database_ != nullptr; }
    const std::shared_ptr<ModelSyncService>& syncService() const { return syncService_; }
    const std::shared_ptr<ModelQueryService>& queryService() const { return queryService_; }

signals:
    void startupErrorChanged();
    // Relayed from the settings feature: the settings changed.
    void settingsChanged();
    void viewModeChanged();

private:
    void completeServices();
    void openLibrary();
    void setViewMode(ViewMode mode);

    QString qmlStartupError() const;
    WindowStatus* statusFeature() const { return status_.get(); }
    LibraryFeature* libraryFeature() const { return library_.get(); }
    HandOffFeature* handOffFeature() const { return handOff_.get(); }
    AnalysisFeature* analysisFeature() const { return analysis_.get(); }
    LiveSyncFeature* liveSyncFeature() const { return liveSync_.get(); }
    SettingsFeature* settingsFeature() const { return settings_.get(); }
    SkillsFeature* skillsFeature() const { return skills_.get(); }

    std::optional<std::string> startupError_;
    ViewMode viewMode_ = ViewMode::conversations;

    // Constants of the model's life.
    std::shared_ptr<AppSettingsStore> settingsStore_;
    AppRuntimeEnvironment environment_;
    AppModelServices services_;
    UserDefaults defaults_;
    std::shared_ptr<ModelDatabase> database_;
    std::shared_ptr<ModelSyncService> syncService_;
    std::shared_ptr<ModelQueryService> queryService_;

    std::unique_ptr<WindowStatus> status_;
    std::unique_ptr<LibraryFeature> library_;
    std::unique_ptr<SettingsFeature> settings_;
    std::unique_ptr<SkillsFeature> skills_;
    std::unique_ptr<AnalysisFeature> analysis_;
    std::unique_ptr<LiveSyncFeature> liveSync_;
    std::unique_ptr<HandOffFeature> handOff_;
};

}  // namespace tolva
