#pragma once
// The application model: the one object behind the window. It owns the settings store, the folder
// layout, the library services and everything the window shows; views read its properties and
// call its operations, and hold only transient state of their own.
//
// Threads: the model lives on the GUI thread; every property changes there. Library work, syncs,
// transcript formatting, reports, seeds, file copies and the deep analysis run on worker threads
// (BackgroundTasks) over the services, which outlive any work still running; results come back to
// the GUI thread, a result that a newer request superseded is dropped, and everything is dropped
// once the model is gone.
//
// Failures: nothing is thrown out of the model. A library that cannot be opened leaves the model
// without services for the life of the process and its reason in `startupError`; later failures
// end up in `writerError` (library, sync, send, report, copy and export), `deepAnalysisError` or
// `skillSyncError` (the built-in skill and the skills manager's actions).
//
// Asynchronous operations take a `done` callback that runs on the GUI thread when the operation
// has ended (with its result, where it has one); the QML forms take a JavaScript function.
#include <QtQml/qqmlregistration.h>

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/ImportValues.h"
#include "AppCore/RetroSummary.h"
#include "AppCore/SkillHostKind.h"
#include "AppUI/Dashboard/RetroTimeRange.h"
#include "AppUI/Desktop/DesktopServices.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Library/ModelServices.h"
#include "AppUI/LiveSync/MonotonicClock.h"
#include "AppUI/LiveSync/Timer.h"
#include "Platform/Date.h"
#include "Platform/UserDefaults.h"
#include "Skills/SkillCrossToolStatus.h"
#include "Skills/SkillRecord.h"

namespace tolva {

// A conversation being composed outside any imported one.
struct StandaloneConversationDraft {
    std::string title;
    std::string subtitle;
    std::string syntax;
    std::optional<std::string> previousConversationID;  // reselected when the draft is cancelled

    bool operator==(const StandaloneConversationDraft&) const = default;
};

// The query a cached report answers.
struct RetroSummaryCacheKey {
    std::string searchText;
    std::set<SourceKind> selectedKinds;
    bool showHidden = false;
    std::set<std::string> archivedConversationIDs;
    std::set<std::string> archivedProjectPaths;
    RetroTimeRange timeRange = RetroTimeRange::sevenDays;

    auto operator<=>(const RetroSummaryCacheKey&) const = default;
};

struct RetroSummaryCacheEntry {
    RetroSummary summary;
    Date cachedAt = 0;
};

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

    Q_PROPERTY(QString selectedConversationID READ qmlSelectedConversationID NOTIFY selectionChanged)
    Q_PROPERTY(QString searchText READ qmlSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QStringList selectedKinds READ qmlSelectedKinds NOTIFY selectedKindsChanged)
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
    Q_PROPERTY(QString retroTimeRange READ qmlRetroTimeRange NOTIFY retroStateChanged)
    Q_PROPERTY(double retroProgress READ retroProgress NOTIFY retroStateChanged)
    Q_PROPERTY(QString retroStatusMessage READ qmlRetroStatusMessage NOTIFY retroStateChanged)
    Q_PROPERTY(bool isRunningDeepAnalysis READ isRunningDeepAnalysis NOTIFY deepAnalysisStateChanged)
    Q_PROPERTY(double deepAnalysisProgress READ deepAnalysisProgress NOTIFY deepAnalysisStateChanged)
    Q_PROPERTY(QString deepAnalysisError READ qmlDeepAnalysisError NOTIFY deepAnalysisStateChanged)
    Q_PROPERTY(ViewMode viewMode READ viewMode NOTIFY viewModeChanged)
    Q_PROPERTY(
        QString selectedSkillID READ qmlSelectedSkillID WRITE setSelectedSkillID NOTIFY skillsStateChanged)
    Q_PROPERTY(bool isScanningSkills READ isScanningSkills NOTIFY skillsStateChanged)
    Q_PROPERTY(
        QString skillSearchText READ qmlSkillSearchText WRITE setSkillSearchText NOTIFY skillsStateChanged)
    Q_PROPERTY(QString skillSyncError READ qmlSkillSyncError NOTIFY skillsStateChanged)
    Q_PROPERTY(bool showUninstallAllConfirmation READ showUninstallAllConfirmation WRITE
                   setShowUninstallAllConfirmation NOTIFY skillsStateChanged)
    // Incremented at every settings change: bindings that show settings depend on it.
    Q_PROPERTY(int settingsRevision READ settingsRevision NOTIFY settingsChanged)
    // Values the views read from the settings.
    Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY settingsChanged)
    Q_PROPERTY(bool conversationRepliesEnabled READ conversationRepliesEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QStringList archivedProjectPaths READ qmlArchivedProjectPaths NOTIFY settingsChanged)

public:
    enum class ViewMode { conversations, analysis, skills };
    Q_ENUM(ViewMode)

    // Builds the model and opens the library; never fails (see `startupError`). Without a settings
    // store the model makes one over `defaults` and the environment's settings file. A cache
    // lifetime below 0 or NaN counts as 0; an absent backstop interval means no backstop.
    AppModel(std::shared_ptr<AppSettingsStore> settingsStore, AppRuntimeEnvironment environment,
             AppModelServices services, UserDefaults defaults, double retroSummaryCacheTTL,
             std::optional<std::chrono::milliseconds> liveSyncBackstopInterval, QObject* parent = nullptr);
    // Stops the watcher, the backstop and every pending result; work already running finishes on
    // its worker and is dropped.
    ~AppModel() override;

    // --- Start and settings ---

    // Called when the window is shown: installs the built-in skill once (remembered in user
    // defaults), then shows what the library holds, imports every source and watches the
    // sources' folders. Returns after the skill step; the library work goes on in the background.
    Q_INVOKABLE void bootstrap();
    // Stores the messages-API key exactly as given (the settings file is owner-only).
    Q_INVOKABLE void setAnthropicAPIKey(const QString& key);
    // The start-up alert's button.
    Q_INVOKABLE void dismissStartupError();

    // --- Reload and refresh ---

    // Reads everything the window shows from the library again, without importing, and publishes
    // each list that changed; then repairs the selection (the first conversation when none is
    // selected) and reads the selected conversation's detail unless the library did not change
    // since it was read. A reload that a newer one overtook publishes nothing. A failing read
    // stops the reload: what came before stays, the error goes to `writerError`. Nothing without
    // a library; `done` runs when the reload has ended either way.
    void reloadFromDatabase(std::function<void()> done = {});
    // Imports every source, then reloads, reconfigures the watcher after a sync that succeeded
    // and shows import failures (one line each) or the sync's error in `writerError`. A request
    // while a run is under way makes exactly one more run follow, however many arrive; `done`
    // runs when a run that began after the request has ended. Nothing without a library (`done`
    // runs at once).
    Q_INVOKABLE void refreshAll();
    void refreshAll(std::function<void()> done);
    // Pinned first, then most recently updated, then created, then titles ignoring case, then the
    // stable id (ConversationOrdering), with the pins of the current settings.
    std::vector<ConversationRecord> sortConversations(std::vector<ConversationRecord> conversations) const;
    // Rebuilds the project groups from `conversations` and the current settings, off the GUI
    // thread; published unless a reload replaced the list meanwhile.
    void refreshConversationProjectGroups();

    // --- Live sync ---

    // Resolves the folders to watch in the background, then replaces the watcher; a newer call
    // overtakes one still resolving, which then installs nothing.
    void configureWatcher();
    // The folders to watch for every installation (from its cursor and its source's fixed places),
    // each once, in ascending text order; empty without a library.
    void resolvedWatcherPaths(std::function<void(std::vector<std::string>)> done);
    // Stops the watcher and starts a new one over the paths (none for an empty list).
    void applyWatcherPaths(const std::vector<std::string>& paths);
    // A change below a watched folder: starts a refresh, or notes that one more must follow the
    // one that the watcher started and that still runs.
    void scheduleWatcherRefresh();
    // Starts the periodic backstop refresh while an enabled installation can be written to (and
    // an interval is set), else stops it.
    void configureLiveSyncBackstop();
    bool shouldRunLiveSyncBackstop() const;

    // --- Navigation and selection ---

    Q_INVOKABLE void setSearchText(const QString& text);
    void setSearchText(std::string text);
    // An empty set stands for all fourteen sources.
    void setSelectedKinds(std::set<SourceKind> kinds);
    // Raw source names; unknown ones are ignored.
    Q_INVOKABLE void setSelectedKinds(const QStringList& kinds);
    // Selects the conversation (an empty text selects none) and loads its detail; selecting one
    // also shows the conversations and drops a standalone draft.
    Q_INVOKABLE void selectConversation(const QString& id);
    void selectConversation(std::optional<std::string> id);
    // Loads the selected conversation's detail (unless the library did not change since it was
    // read), then lets the connector follow it. A detail that arrives for a conversation no
    // longer selected is dropped.
    Q_INVOKABLE void loadSelectedConversation();
    void loadSelectedConversation(std::function<void()> done);
    // The displayed conversation in the conversations view; none in the other views.
    std::optional<ConversationRecord> activeConversationForCurrentView() const;
    bool isConversationSelectedForCurrentView(const ConversationRecord& conversation) const;
    double sidebarWidth() const;
    bool conversationRepliesEnabled() const;
    // Chooses the connector and remembers it as the last used one.
    void updateSelectedConnector(ConnectorKind kind);
    Q_INVOKABLE void updateSelectedConnector(const QString& kind);
    // Stores the width (rounded) 0.2 seconds after the last of a burst of changes; widths that are
    // not finite, below 1 or within 1 point of the stored one are ignored.
    Q_INVOKABLE void updateSidebarWidth(double width);
    // Hides the onboarding for good, then opens the analysis half a second later.
    Q_INVOKABLE void dismissOnboarding();
    // Starts (or replaces) the conversation composed outside any imported one; nothing in the
    // window opens one yet.
    void setStandaloneConversationDraft(StandaloneConversationDraft draft);
    // Drops the standalone draft and the composer's text and selects the conversation the draft
    // began from, else the first listed one.
    Q_INVOKABLE void cancelStandaloneConversationDraft();

    // --- Organisation (all stored in the settings) ---

    bool isConversationPinned(const ConversationRecord& conversation) const;
    Q_INVOKABLE bool isConversationPinned(const QString& id) const;
    void togglePinnedConversation(const ConversationRecord& conversation);
    Q_INVOKABLE void togglePinnedConversation(const QString& id);
    // Archiving unpins; archiving the selected conversation clears the selection and the detail.
    void archiveConversation(const ConversationRecord& conversation);
    Q_INVOKABLE void archiveConversation(const QString& id);
    Q_INVOKABLE void unarchiveConversation(const QString& id);
    // Folder paths are normalised; an absent or blank one does nothing.
    void archiveProjectFolder(const std::optional<std::string>& path);
    Q_INVOKABLE void archiveProjectFolder(const QString& path);
    void unarchiveProjectFolder(const std::optional<std::string>& path);
    Q_INVOKABLE void unarchiveProjectFolder(const QString& path);
    // The archived folders, by display name ignoring case, then by path.
    std::vector<std::string> archivedProjectPaths() const;
    std::string projectFolderDisplayName(const std::optional<std::string>& path) const;
    Q_INVOKABLE QString projectFolderDisplayName(const QString& path) const;
    // An empty (trimmed) label removes the folder's label.
    void setProjectFolderLabel(const std::string& label, const std::optional<std::string>& path);
    Q_INVOKABLE void setProjectFolderLabel(const QString& label, const QString& path);
    std::optional<std::string> customProjectFolderLabel(const std::optional<std::string>& path) const;
    // Moves the shown groups at `offsets` to `destination` (a position before the move) and stores
    // the order, keeping the places of groups not shown; nothing when the order does not change.
    void moveProjectGroups(const std::set<std::size_t>& offsets, std::int64_t destination);
    Q_INVOKABLE void moveProjectGroups(const QList<int>& offsets, int destination);
    // The folder a conversation opens in: its project folder, else its source file's folder.
    std::optional<std::filesystem::path> preferredOpenURL(const ConversationRecord& conversation) const;
    bool canOpenConversationLocation(const ConversationRecord& conversation) const;
    void openConversationLocation(const ConversationRecord& conversation,
                                  const OpenInDestination& destination);
    void openProjectFolderInFinder(const std::optional<std::string>& path);
    Q_INVOKABLE void openProjectFolderInFinder(const QString& path);

    // --- Copy, export and import ---

    // Copies the selected conversation's transcript; false without one.
    void copySelectedConversation(std::function<void(bool)> done);
    Q_INVOKABLE void copySelectedConversation(const QJSValue& done);
    // Copies every conversation of the folder (hidden ones as the settings say, archived ones too)
    // as one text; reports in `writerStatus` or `writerError`.
    void copyProjectConversations(const std::optional<std::string>& path, std::function<void(bool)> done);
    Q_INVOKABLE void copyProjectConversations(const QString& path, const QJSValue& done);
    // Puts a non-empty text on the clipboard.
    bool copyText(const std::string& text);
    Q_INVOKABLE bool copyText(const QString& text);
    // Asks where to save, then writes the selected transcript there (replacing a file).
    void exportSelectedConversation(std::function<void(bool)> done);
    Q_INVOKABLE void exportSelectedConversation(const QJSValue& done);
    // Copies the Markdown files into the Cursor import folder (each replacing a file of its name,
    // whole or not at all; a file already there is left as it is), then refreshes. The first
    // failure stops the import without a refresh.
    void importCursorMarkdownFiles(const std::vector<std::filesystem::path>& files,
                                   std::function<void()> done = {});
    Q_INVOKABLE void importCursorMarkdownFiles(const QStringList& files);

    // --- Retro report ---

    // Opens the analysis and shows the report of the current filter and range: from the cache
    // when fresh, else the cached one while a new one loads, else a new load.
    Q_INVOKABLE void prepareRetro();
    // Abandons any load and returns to the conversations.
    Q_INVOKABLE void dismissRetro();
    void setRetroTimeRange(RetroTimeRange range);
    Q_INVOKABLE void setRetroTimeRange(const QString& range);

    // --- Sending and hand-off ---

    Q_INVOKABLE void setComposerText(const QString& text);
    Q_INVOKABLE void setSeedPreflightText(const QString& text);
    // Sends the composer's text: continues the displayed conversation in its own tool when it is
    // writable and the chosen connector is its tool's, else builds a seed for the preflight sheet.
    Q_INVOKABLE void beginSend();
    // Starts a new conversation in the chosen tool with the (edited) seed.
    Q_INVOKABLE void confirmSeedPreflight();
    Q_INVOKABLE void cancelSeedPreflight();
    // Starts a new conversation in the chosen tool with the composer's text alone.
    Q_INVOKABLE void beginStandaloneSend();

    // --- Deep analysis ---

    // Sends the current report's conversations to the messages API and puts the verdicts into the
    // report's quality section and its cached copy.
    Q_INVOKABLE void runDeepAnalysis();
    std::optional<std::string> resolvedAnthropicAPIKey() const;

    // --- Skills manager ---
    //
    // The skill hosts' folders are scanned in the background; install, remove, sync and remove-all
    // change them on the GUI thread through the skills module's guarded operations and rescan after
    // a success. A failure's description goes to `skillSyncError`, which the next success clears.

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
    // handler; nothing when the skills module gives the status no such address.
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

    // --- State (GUI thread) ---

    const std::vector<SourceInstallation>& installations() const { return *installations_; }
    const std::vector<ConversationRecord>& conversations() const { return *conversations_; }
    const std::vector<ConversationProjectGroup>& conversationProjectGroups() const {
        return *conversationProjectGroups_;
    }
    // The same two lists shared: a view that keeps pointers into them holds them this way, so a
    // newer list does not free them under it.
    std::shared_ptr<const std::vector<ConversationRecord>> sharedConversations() const {
        return conversations_;
    }
    std::shared_ptr<const std::vector<ConversationProjectGroup>> sharedConversationProjectGroups() const {
        return conversationProjectGroups_;
    }
    const std::vector<ConversationRecord>& archivedConversations() const { return *archivedConversations_; }
    const std::optional<std::string>& selectedConversationID() const { return selectedConversationID_; }
    const std::optional<ConversationDetail>& conversationDetail() const { return conversationDetail_; }
    const std::vector<DiagnosticRecord>& diagnostics() const { return *diagnostics_; }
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
    const std::vector<SkillRecord>& skills() const { return skills_; }
    const std::vector<SkillCrossToolStatus>& skillCrossToolStatuses() const {
        return skillCrossToolStatuses_;
    }
    const std::optional<std::string>& selectedSkillID() const { return selectedSkillID_; }
    bool isScanningSkills() const { return isScanningSkills_; }
    const std::string& skillSearchText() const { return skillSearchText_; }
    const std::optional<std::string>& skillSyncError() const { return skillSyncError_; }
    bool showUninstallAllConfirmation() const { return showUninstallAllConfirmation_; }

    AppSettingsStore& settingsStore() const { return *settingsStore_; }
    // The wall clock the model reads; views that show ages measure them by it too.
    const Clock& wallClock() const { return *services_.wallClock; }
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
    // Whether a folder watcher runs, and whether the backstop loop runs.
    bool isWatching() const { return watcher_ != nullptr; }
    bool isLiveSyncBackstopRunning() const { return liveSyncBackstopGeneration_.has_value(); }
    // The report of the key last asked for, and the cached reports.
    const std::optional<RetroSummaryCacheKey>& currentRetroCacheKey() const { return currentRetroCacheKey_; }
    const std::map<RetroSummaryCacheKey, RetroSummaryCacheEntry>& retroSummaryCache() const {
        return retroSummaryCache_;
    }

signals:
    // Any of the five library lists changed; each also has its own signal.
    void libraryChanged();
    void installationsChanged();
    void conversationsChanged();
    void conversationProjectGroupsChanged();
    void archivedConversationsChanged();
    void diagnosticsChanged();
    // The selected conversation or its detail changed.
    void selectionChanged();
    void conversationDetailChanged();
    void searchTextChanged();
    void selectedKindsChanged();
    void composerTextChanged();
    void selectedConnectorKindChanged();
    // Output, status, error or the sending flag; the output at most once per turn of the event loop.
    void writerStateChanged();
    // An action published its status (after `writerStateChanged`), also one equal to the last.
    void writerStatusPublished();
    void standaloneConversationDraftChanged();
    void refreshStateChanged();
    void showOnboardingChanged();
    void seedPreflightChanged();
    void startupErrorChanged();
    void retroStateChanged();
    void retroSummaryChanged();
    void deepAnalysisStateChanged();
    void settingsChanged();
    void viewModeChanged();
    // The selection, the search text, the scanning flag, the error or the confirmation changed;
    // also after every `skillListsChanged`.
    void skillsStateChanged();
    // A scan published its records and statuses.
    void skillListsChanged();

private:
    template <class T>
    using Shared = std::shared_ptr<const T>;
    struct LibraryReadout;
    struct SendRun;
    struct SendOutcome;

    // Construction and settings.
    void completeServices();
    void openLibrary();
    void subscribeToSettings();
    void receiveSettings(const AppSettingsSnapshot& snapshot);
    void handleSettingsChange(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now);
    void installBundledSkillIntoNewHosts();
    void rearrangeConversations(bool resort);
    void releaseInBackground(std::vector<std::shared_ptr<const void>> lists);

    // Reload and refresh.
    ConversationQuery currentConversationQuery() const;
    void publishReadout(LibraryReadout readout, std::function<void()> done);
    struct DetailRead {
        enum Outcome { loaded, unchanged, dropped, failed } outcome;
        std::string error;
    };
    void readDetail(std::string id, std::function<void(DetailRead)> done);
    void startRefreshRun();
    void endRefreshRun();

    // Live sync.
    void scheduleBackstopTick(std::uint64_t generation);
    void stopLiveSyncBackstop();
    void runWatcherRefreshes();

    // Navigation.
    void syncConnectorSelectionFromConversation();
    void setConversationDetail(std::optional<ConversationDetail> detail);
    void clearSelection();

    // Retro.
    RetroSummaryCacheKey makeRetroSummaryCacheKey() const;
    ConversationQuery retroConversationQuery() const;
    bool isRetroSummaryCacheFresh(const RetroSummaryCacheEntry& entry) const;
    void beginRetroLoad(bool resetSummary, std::optional<RetroSummaryCacheKey> cacheKey);
    void cancelRetroLoad();
    void setRetroProgress(double progress, std::string status);

    // Sending.
    bool shouldContinueConversation(const ConversationRecord& conversation, ConnectorKind connector) const;
    void rejectSendBecauseReadOnly();
    void runSend(SendRun run);
    void receiveWriterEvent(WriterEvent event);
    void publishWriterOutputOnce();
    void finishSendAfterStream(std::shared_ptr<SendRun> run, std::optional<ConnectorExecutionResult> result);
    void selectProducedConversation(std::shared_ptr<SendRun> run, SendOutcome outcome);
    void failSend(std::shared_ptr<SendRun> run, const std::string& error);
    void endSend(const SendRun& run);

    // Deep analysis.
    void finishDeepAnalysis(std::optional<RetroSummaryCacheKey> runKey, RetroQualitySummary quality);

    // Skills.
    bool selectSkill(const std::optional<std::string>& lookupKey);
    void applyPendingSkillSelection();
    // Runs a change of the skill folders: its failure goes to `skillSyncError`; a success clears
    // it and rescans.
    void changeSkillFolders(const std::function<void()>& change);

    // Copy and export.
    void copyFormattedTranscript(ConversationDetail detail, std::function<void(bool)> done);

    void setWriterError(std::optional<std::string> error);
    void setWriterStatus(std::string status);
    void setViewMode(ViewMode mode);

    QString qmlSelectedConversationID() const;
    QString qmlSearchText() const { return QString::fromStdString(searchText_); }
    QStringList qmlSelectedKinds() const;
    QString qmlComposerText() const { return QString::fromStdString(composerText_); }
    QString qmlSelectedConnectorKind() const;
    QString qmlWriterOutput() const { return QString::fromStdString(writerOutput_); }
    QString qmlWriterStatus() const { return QString::fromStdString(writerStatus_); }
    QString qmlWriterError() const;
    QString qmlSeedPreflightText() const { return QString::fromStdString(seedPreflightText_); }
    QString qmlStartupError() const;
    QString qmlRetroTimeRange() const;
    QString qmlRetroStatusMessage() const { return QString::fromStdString(retroStatusMessage_); }
    QString qmlDeepAnalysisError() const;
    QString qmlSelectedSkillID() const;
    QString qmlSkillSearchText() const { return QString::fromStdString(skillSearchText_); }
    QString qmlSkillSyncError() const;
    QStringList qmlArchivedProjectPaths() const;

    // Published state, in the order the window reads it. The lists are shared with the background
    // work that compares a new reading with them.
    Shared<std::vector<SourceInstallation>> installations_;
    Shared<std::vector<ConversationRecord>> conversations_;
    Shared<std::vector<ConversationProjectGroup>> conversationProjectGroups_;
    Shared<std::vector<ConversationRecord>> archivedConversations_;
    std::optional<std::string> selectedConversationID_;
    std::optional<ConversationDetail> conversationDetail_;
    // The folder of the last file chosen for an export: the next export's panel starts there.
    std::optional<std::filesystem::path> lastExportFolder_;
    Shared<std::vector<DiagnosticRecord>> diagnostics_;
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
    std::vector<SkillRecord> skills_;
    std::vector<SkillCrossToolStatus> skillCrossToolStatuses_;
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

    // Rearrangements (pins, labels, group order): only the newest publishes.
    std::uint64_t arrangementGeneration_ = 0;
    // Reloads: only the newest publishes. The detail was last read for `loadedDetailID_` at
    // library version `loadedDetailVersion_`.
    std::uint64_t reloadGeneration_ = 0;
    std::optional<std::string> loadedDetailID_;
    std::optional<std::int64_t> loadedDetailVersion_;
    std::uint64_t detailLoadGeneration_ = 0;

    // Refresh runs: callers waiting for the run under way, and for the run queued after it.
    std::vector<std::function<void()>> refreshRunWaiters_;
    std::vector<std::function<void()>> queuedRefreshWaiters_;
    std::optional<MonotonicClock::Instant> lastRefreshCompletedInstant_;

    // Live sync.
    std::unique_ptr<ModelFolderWatcher> watcher_;
    std::uint64_t watcherConfigurationGeneration_ = 0;
    bool watcherRefreshRunning_ = false;
    bool watcherNeedsAnotherRefresh_ = false;
    std::uint64_t nextBackstopGeneration_ = 0;
    std::optional<std::uint64_t> liveSyncBackstopGeneration_;  // the running loop's

    // The pending sidebar-width commit, by generation.
    std::uint64_t sidebarWidthCommitGeneration_ = 0;

    // Retro loads: only the current generation publishes.
    std::uint64_t retroLoadGeneration_ = 0;
    std::shared_ptr<std::stop_source> retroLoadTask_;
    std::map<RetroSummaryCacheKey, RetroSummaryCacheEntry> retroSummaryCache_;
    std::optional<RetroSummaryCacheKey> currentRetroCacheKey_;

    // Skill scans: only the newest publishes. A skill to select when the next scan ends, and the
    // search text to show when it is not found then.
    std::uint64_t skillScanGeneration_ = 0;
    std::optional<std::string> pendingSelectedSkillLookupKey_;
    std::optional<std::string> pendingSelectedSkillSearchText_;

    // Output lines arrived since the last publication of `writerOutput`.
    bool writerOutputPublicationPending_ = false;

    // Long waits that end when the model goes: the tools' event streams and the deep analysis.
    std::vector<std::weak_ptr<WriterEventStream::element_type>> runningStreams_;
    std::stop_source lifetime_;
};

}  // namespace tolva
