#pragma once
// The application model: the one object behind the window. It owns the settings store, the folder
// layout, the library services and everything the window shows; views read its properties and
// call its operations, and hold only transient state of their own.
//
// Threads: the model lives on the GUI thread; every property changes there. Library work runs on
// worker threads (BackgroundTasks) over the services, which outlive any work still running; results
// come back to the GUI thread and are dropped once the model is gone.
//
// Failures: nothing is thrown out of the model. A library that cannot be opened leaves the model
// without services for the life of the process and its reason in `startupError`; later failures
// end up in `writerError` (library and sync) or `skillSyncError` (the built-in skill).
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/ImportValues.h"
#include "AppCore/RetroSummary.h"
#include "AppUI/BackgroundTasks.h"
#include "AppUI/ModelServices.h"
#include "AppUI/MonotonicClock.h"
#include "Platform/UserDefaults.h"

namespace tolva {

// The period of the analysis report.
enum class RetroTimeRange { today, thisWeek, sevenDays, thisMonth, thirtyDays, allTime };

// A conversation being composed outside any imported one.
struct StandaloneConversationDraft {
    std::string title;
    std::string subtitle;
    std::string syntax;
    std::optional<std::string> previousConversationID;  // reselected when the draft is cancelled

    bool operator==(const StandaloneConversationDraft&) const = default;
};

// What the model is built over besides the settings and the folder layout.
struct AppModelServices {
    std::shared_ptr<ModelLibraryOpener> libraryOpener;
    // None: the bootstrap has no built-in skill to install.
    std::shared_ptr<BundledSkillInstaller> bundledSkillInstaller;
    std::shared_ptr<BackgroundTasks> tasks;
    std::shared_ptr<const MonotonicClock> liveSyncClock;
};

class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the model.")

    Q_PROPERTY(QString selectedConversationID READ qmlSelectedConversationID NOTIFY selectionChanged)
    Q_PROPERTY(QString searchText READ qmlSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString composerText READ qmlComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(
        QString selectedConnectorKind READ qmlSelectedConnectorKind NOTIFY selectedConnectorKindChanged)
    Q_PROPERTY(QString writerOutput READ qmlWriterOutput NOTIFY writerStateChanged)
    Q_PROPERTY(QString writerStatus READ qmlWriterStatus NOTIFY writerStateChanged)
    Q_PROPERTY(QString writerError READ qmlWriterError NOTIFY writerStateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY writerStateChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY refreshStateChanged)
    Q_PROPERTY(bool hasQueuedRefresh READ hasQueuedRefresh NOTIFY refreshStateChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY showOnboardingChanged)
    Q_PROPERTY(bool showSeedPreflight READ showSeedPreflight NOTIFY seedPreflightChanged)
    Q_PROPERTY(QString seedPreflightText READ qmlSeedPreflightText NOTIFY seedPreflightChanged)
    Q_PROPERTY(QString startupError READ qmlStartupError NOTIFY startupErrorChanged)
    Q_PROPERTY(bool isPreparingRetro READ isPreparingRetro NOTIFY retroStateChanged)
    Q_PROPERTY(double retroProgress READ retroProgress NOTIFY retroStateChanged)
    Q_PROPERTY(QString retroStatusMessage READ qmlRetroStatusMessage NOTIFY retroStateChanged)
    Q_PROPERTY(bool isRunningDeepAnalysis READ isRunningDeepAnalysis NOTIFY deepAnalysisStateChanged)
    Q_PROPERTY(double deepAnalysisProgress READ deepAnalysisProgress NOTIFY deepAnalysisStateChanged)
    Q_PROPERTY(QString deepAnalysisError READ qmlDeepAnalysisError NOTIFY deepAnalysisStateChanged)
    Q_PROPERTY(ViewMode viewMode READ viewMode NOTIFY viewModeChanged)
    Q_PROPERTY(QString selectedSkillID READ qmlSelectedSkillID NOTIFY skillsStateChanged)
    Q_PROPERTY(bool isScanningSkills READ isScanningSkills NOTIFY skillsStateChanged)
    Q_PROPERTY(QString skillSearchText READ qmlSkillSearchText NOTIFY skillsStateChanged)
    Q_PROPERTY(QString skillSyncError READ qmlSkillSyncError NOTIFY skillsStateChanged)
    Q_PROPERTY(bool showUninstallAllConfirmation READ showUninstallAllConfirmation NOTIFY skillsStateChanged)
    // Incremented at every settings change: bindings that show settings depend on it.
    Q_PROPERTY(int settingsRevision READ settingsRevision NOTIFY settingsChanged)

public:
    enum class ViewMode { conversations, analysis, skills };
    Q_ENUM(ViewMode)

    // Builds the model and opens the library; never fails (see `startupError`). Without a settings
    // store the model makes one over `defaults` and the environment's settings file. A cache
    // lifetime below 0 or NaN counts as 0; an absent backstop interval means no backstop.
    AppModel(std::shared_ptr<AppSettingsStore> settingsStore, AppRuntimeEnvironment environment,
             AppModelServices services, UserDefaults defaults, double retroSummaryCacheTTL,
             std::optional<std::chrono::milliseconds> liveSyncBackstopInterval, QObject* parent = nullptr);
    ~AppModel() override;

    // --- Operations ---

    // Called when the window is shown: installs the built-in skill once (remembered in user
    // defaults), then shows what the library holds and imports every source. Returns after the
    // skill step; the library work goes on in the background.
    Q_INVOKABLE void bootstrap();
    // Reads everything the window shows from the library again, without importing; `done` runs on
    // the GUI thread when the reload has ended or stopped at an error. Nothing without a library.
    void reloadFromDatabase(std::function<void()> done = {});
    // Imports every source, then reloads. A request while a refresh runs makes exactly one more
    // run follow, however many arrive. Nothing without a library.
    Q_INVOKABLE void refreshAll();
    // Pinned first, then most recently updated (see ConversationProjectGrouping).
    std::vector<ConversationRecord> sortConversations(
        const std::vector<ConversationRecord>& conversations) const;
    // Rebuilds the project groups from `conversations` and the current settings.
    void refreshConversationProjectGroups();
    // Stores the messages-API key exactly as given (the settings file is owner-only).
    Q_INVOKABLE void setAnthropicAPIKey(const QString& key);
    // The start-up alert's button.
    Q_INVOKABLE void dismissStartupError();
    // An empty set stands for all fourteen sources.
    void setSelectedKinds(std::set<SourceKind> kinds);
    // Hides the onboarding for good, then opens the analysis half a second later.
    Q_INVOKABLE void dismissOnboarding();

    // --- State (GUI thread) ---

    const std::vector<SourceInstallation>& installations() const { return installations_; }
    const std::vector<ConversationRecord>& conversations() const { return conversations_; }
    const std::vector<ConversationProjectGroup>& conversationProjectGroups() const {
        return conversationProjectGroups_;
    }
    const std::vector<ConversationRecord>& archivedConversations() const { return archivedConversations_; }
    const std::optional<std::string>& selectedConversationID() const { return selectedConversationID_; }
    const std::optional<ConversationDetail>& conversationDetail() const { return conversationDetail_; }
    const std::vector<DiagnosticRecord>& diagnostics() const { return diagnostics_; }
    const std::string& searchText() const { return searchText_; }
    const std::set<SourceKind>& selectedKinds() const { return selectedKinds_; }
    const std::string& composerText() const { return composerText_; }
    ConnectorKind selectedConnectorKind() const { return selectedConnectorKind_; }
    const std::string& writerOutput() const { return writerOutput_; }
    const std::string& writerStatus() const { return writerStatus_; }
    const std::optional<std::string>& writerError() const { return writerError_; }
    const std::optional<StandaloneConversationDraft>& standaloneConversationDraft() const {
        return standaloneConversationDraft_;
    }
    bool isRefreshing() const { return isRefreshing_; }
    bool hasQueuedRefresh() const { return hasQueuedRefresh_; }
    bool isSending() const { return isSending_; }
    bool showOnboarding() const { return showOnboarding_; }
    bool showSeedPreflight() const { return showSeedPreflight_; }
    const std::string& seedPreflightText() const { return seedPreflightText_; }
    const std::optional<ComposerSeed>& pendingSeed() const { return pendingSeed_; }
    const std::optional<std::string>& startupError() const { return startupError_; }
    const std::optional<RetroSummary>& retroSummary() const { return retroSummary_; }
    bool isPreparingRetro() const { return isPreparingRetro_; }
    RetroTimeRange retroTimeRange() const { return retroTimeRange_; }
    double retroProgress() const { return retroProgress_; }
    const std::string& retroStatusMessage() const { return retroStatusMessage_; }
    bool isRunningDeepAnalysis() const { return isRunningDeepAnalysis_; }
    double deepAnalysisProgress() const { return deepAnalysisProgress_; }
    const std::optional<std::string>& deepAnalysisError() const { return deepAnalysisError_; }
    int settingsRevision() const { return settingsRevision_; }
    ViewMode viewMode() const { return viewMode_; }
    const std::optional<std::string>& selectedSkillID() const { return selectedSkillID_; }
    bool isScanningSkills() const { return isScanningSkills_; }
    const std::string& skillSearchText() const { return skillSearchText_; }
    const std::optional<std::string>& skillSyncError() const { return skillSyncError_; }
    bool showUninstallAllConfirmation() const { return showUninstallAllConfirmation_; }

    AppSettingsStore& settingsStore() const { return *settingsStore_; }
    const AppRuntimeEnvironment& environment() const { return environment_; }
    double retroSummaryCacheTTL() const { return retroSummaryCacheTTL_; }
    std::optional<std::chrono::milliseconds> liveSyncBackstopInterval() const {
        return liveSyncBackstopInterval_;
    }
    // The services of the open library; all absent when it could not be opened.
    bool hasLibrary() const { return database_ != nullptr; }
    const std::shared_ptr<ModelSyncService>& syncService() const { return syncService_; }
    const std::shared_ptr<ModelQueryService>& queryService() const { return queryService_; }
    // When the last refresh run ended (on the live-sync clock); absent before the first.
    std::optional<MonotonicClock::Instant> lastRefreshCompletedInstant() const {
        return lastRefreshCompletedInstant_;
    }

signals:
    void libraryChanged();    // installations, conversations, their groups, archived ones, diagnostics
    void selectionChanged();  // selected conversation and its detail
    void searchTextChanged();
    void selectedKindsChanged();
    void composerTextChanged();
    void selectedConnectorKindChanged();
    void writerStateChanged();
    void standaloneConversationDraftChanged();
    void refreshStateChanged();
    void showOnboardingChanged();
    void seedPreflightChanged();
    void startupErrorChanged();
    void retroStateChanged();
    void deepAnalysisStateChanged();
    void settingsChanged();
    void viewModeChanged();
    void skillsStateChanged();

private:
    struct LibraryReadout;

    void openLibrary();
    void subscribeToSettings();
    void receiveSettings(const AppSettingsSnapshot& snapshot);
    void handleSettingsChange(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now);
    void installBundledSkillOnce();
    ConversationQuery currentConversationQuery() const;
    void publishReadout(LibraryReadout readout, std::function<void()> done);
    void loadSelectedDetail(std::function<void()> done);
    void startRefreshRun();
    void setWriterError(std::optional<std::string> error);

    QString qmlSelectedConversationID() const;
    QString qmlSearchText() const { return QString::fromStdString(searchText_); }
    QString qmlComposerText() const { return QString::fromStdString(composerText_); }
    QString qmlSelectedConnectorKind() const;
    QString qmlWriterOutput() const { return QString::fromStdString(writerOutput_); }
    QString qmlWriterStatus() const { return QString::fromStdString(writerStatus_); }
    QString qmlWriterError() const;
    QString qmlSeedPreflightText() const { return QString::fromStdString(seedPreflightText_); }
    QString qmlStartupError() const;
    QString qmlRetroStatusMessage() const { return QString::fromStdString(retroStatusMessage_); }
    QString qmlDeepAnalysisError() const;
    QString qmlSelectedSkillID() const;
    QString qmlSkillSearchText() const { return QString::fromStdString(skillSearchText_); }
    QString qmlSkillSyncError() const;

    // Published state, in the order the window reads it.
    std::vector<SourceInstallation> installations_;
    std::vector<ConversationRecord> conversations_;
    std::vector<ConversationProjectGroup> conversationProjectGroups_;
    std::vector<ConversationRecord> archivedConversations_;
    std::optional<std::string> selectedConversationID_;
    std::optional<ConversationDetail> conversationDetail_;
    std::vector<DiagnosticRecord> diagnostics_;
    std::string searchText_;
    std::set<SourceKind> selectedKinds_;
    std::string composerText_;
    ConnectorKind selectedConnectorKind_ = ConnectorKind::codex;
    std::string writerOutput_;
    std::string writerStatus_;
    std::optional<std::string> writerError_;
    std::optional<StandaloneConversationDraft> standaloneConversationDraft_;
    bool isRefreshing_ = false;
    bool hasQueuedRefresh_ = false;
    bool isSending_ = false;
    bool showOnboarding_ = true;
    bool showSeedPreflight_ = false;
    std::string seedPreflightText_;
    std::optional<ComposerSeed> pendingSeed_;
    std::optional<std::string> startupError_;
    std::optional<RetroSummary> retroSummary_;
    bool isPreparingRetro_ = false;
    RetroTimeRange retroTimeRange_ = RetroTimeRange::sevenDays;
    double retroProgress_ = 0;
    std::string retroStatusMessage_;
    bool isRunningDeepAnalysis_ = false;
    double deepAnalysisProgress_ = 0;
    std::optional<std::string> deepAnalysisError_;
    int settingsRevision_ = 0;
    ViewMode viewMode_ = ViewMode::conversations;
    std::optional<std::string> selectedSkillID_;
    bool isScanningSkills_ = false;
    std::string skillSearchText_;
    std::optional<std::string> skillSyncError_;
    bool showUninstallAllConfirmation_ = false;

    // Constants of the model's life.
    std::shared_ptr<AppSettingsStore> settingsStore_;
    AppRuntimeEnvironment environment_;
    AppModelServices services_;
    UserDefaults defaults_;
    double retroSummaryCacheTTL_;
    std::optional<std::chrono::milliseconds> liveSyncBackstopInterval_;
    std::shared_ptr<ModelDatabase> database_;
    std::shared_ptr<ModelSyncService> syncService_;
    std::shared_ptr<ModelQueryService> queryService_;

    std::optional<std::size_t> settingsSubscription_;
    AppSettingsSnapshot lastObservedSettingsSnapshot_;
    std::optional<MonotonicClock::Instant> lastRefreshCompletedInstant_;
};

}  // namespace tolva
